/*
 * Turns raw file names and row values into comparable text: bytes are decoded first, then case is
 * folded.
 */
#include "purge/lookup/FileNameKey.h"

#include "common/CodePageText.h"
#include "common/FileSystem.h"

#include <QStringDecoder>

QString LookupName(const QByteArray &entryName)
{
    // Stateless makes a sequence cut off at the end count as an error.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString name = utf8(entryName);
    if (!utf8.hasError())
        return name;
    return DecodeCodePage(entryName, 1252);
}

QString FileNameKey(const QString &name)
{
    return name.toCaseFolded();
}

QString RowFileNameKey(const QString &rowValue)
{
    return FileNameKey(WindowsFileName(rowValue));
}
