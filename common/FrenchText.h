#pragma once

#include <QString>

// Numbers as French writes them: "20 000", with the digits grouped.
QString NumberText(qint64 number);

// A count with its noun: "aucun" is for sentences; here 0 and 1 take the
// singular ("0 fichier", "1 fichier") and the rest the plural ("20 000 fichiers").
QString CountText(qint64 count, const QString &singular, const QString &plural);

// A size: "512 octets", "1,2 Ko", "3,4 Mo", "1,2 Go" (units of 1 024).
QString SizeText(qint64 bytes);

// A label and its value as French writes them, a no-break space before the
// colon: "Journal : /var/…". With no value, the label and its colon.
QString FrenchLabel(const QString &label, const QString &value);
