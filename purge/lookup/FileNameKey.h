#pragma once

#include <QByteArray>
#include <QString>

// The text under which a file name is looked up in the database. Names are
// UTF-8 here; a name that is not (a file copied byte for byte from a Windows
// machine) is read in the records application's Windows-1252 code page.
QString LookupName(const QByteArray &entryName);

// How the images and documents lookup compares a file's name with a row of
// its table: the row's file-name part (after its last "\", "/" or ":") and the
// name, any letter's case aside, since Windows reads É and é as one name.
QString FileNameKey(const QString &name);
QString RowFileNameKey(const QString &rowValue);
