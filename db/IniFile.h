#pragma once

#include "common/Exception.h"

#include <QByteArray>
#include <QString>

// A marker file that cannot be written.
class EIniFileException : public Exception {
public:
    using Exception::Exception;
};

// Reader and writer of an ini-format file with the rules of the Windows
// profile functions: sections and keys match letter case aside, values are
// trimmed, lose one pair of enclosing quotes and are cut at 2047 characters;
// text is Windows-1252. The file is found in its folder whatever the letter
// case of its name. Binding to a path neither opens nor tests the file.
class IniFile {
public:
    explicit IniFile(QByteArray fileName);

    const QByteArray &FileName() const { return m_fileName; }

    // A missing file, section or key, or an empty value, gives the default.
    QString ReadString(const QString &section, const QString &key,
                       const QString &defaultValue) const;
    // Decimal with an optional sign, or hexadecimal after "0x", "0X" or "$";
    // any other text, or a number out of 32-bit range, gives the default.
    int ReadInteger(const QString &section, const QString &key, int defaultValue) const;

    // Replaces the key's line, or adds it (with its section, and the file,
    // when missing), leaving every other byte as it was. The file is replaced
    // atomically and keeps its permissions. Raises EIniFileException
    // "Impossible d'écrire dans <path>" when the file is read-only (no write
    // permission for its owner) or cannot be written.
    void WriteInteger(const QString &section, const QString &key, int value);

private:
    // The existing file whose name matches letter case aside, else the path as given.
    QByteArray actualPath() const;

    QByteArray m_fileName;
};
