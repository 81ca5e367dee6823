#pragma once

#include <QByteArray>
#include <QString>

// The text under which a file name is looked up in the database. Names are
// UTF-8 here; a name that is not (a file copied byte for byte from a Windows
// machine) is read in the records application's Windows-1252 code page.
QString LookupName(const QByteArray &entryName);

// Upper-cases the letters a to z only, as the images lookup compares names.
QString UpperCaseAscii(const QString &text);
