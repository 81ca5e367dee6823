/*
 * Turns file names from disk and from database rows into text fit for comparison.
 */
#include "purge/FileNameKey.h"

#include "common/FileSystem.h"
#include "db/ParadoxCodePage.h"

#include <QStringDecoder>

QString LookupName(const QByteArray &entryName)
{
    // Stateless makes a sequence cut off at the end an error instead of awaiting more input: a
    // lone byte E9 thus falls through to 1252 and gives é.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString name = utf8(entryName);
    if (!utf8.hasError())
        return name;
    return DecodeCodePage(entryName, 1252);
}

QString UpperCaseAscii(const QString &text)
{
    QString upper = text;
    for (QChar &c : upper) {
        // Accented letters stay as they are, unlike under the case folding of FileNameKey.
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - (u'a' - u'A'));
    }
    return upper;
}

QString FileNameKey(const QString &name)
{
    return name.toCaseFolded();
}

QString RowFileNameKey(const QString &rowValue)
{
    return FileNameKey(WindowsFileName(rowValue));
}
