/*
 * Builds the list of purge journals by combining what a file's name says with what its entries
 * say. FindJournals scans the folders and hands each new name to SummarizeJournal, which starts
 * from the name and then refines the result from the parsed content. Failures on the way leave the
 * values reached so far.
 */
#include "app/JournalList.h"

#include "common/PathText.h"
#include "purge/journal/JournalReader.h"
#include "purge/restore/RestoreScope.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <algorithm>

namespace {

// "20240612-101500_purge_Cabinet.csv": the start time and the base's name.
QDateTime DateOfName(const QString &name)
{
    // A name that does not start with this 15-character form gives an invalid date, which
    // SummarizeJournal replaces with the first valid entry time.
    return QDateTime::fromString(name.left(15), QStringLiteral("yyyyMMdd-HHmmss"));
}

QString BaseOfName(const QString &name)
{
    // In the example above the marker is at 15 and is 7 characters long, so the base starts at 22;
    // dropping the 4 characters of the extension leaves "Cabinet".
    const qsizetype marker = name.indexOf(QStringLiteral("_purge_"));
    QString base = marker < 0 ? name : name.mid(marker + 7);
    if (base.endsWith(QStringLiteral(".csv")))
        base.chop(4);
    return base;
}

} // namespace

JournalSummary SummarizeJournal(const QByteArray &path)
{
    JournalSummary summary;
    summary.path = path;
    const QString name = QFile::decodeName(path.mid(path.lastIndexOf('/') + 1));
    summary.date = DateOfName(name);
    summary.base = BaseOfName(name);
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::ReadOnly))
        return summary;
    JournalContent content;
    try {
        content = ParseJournal(file.readAll(), path);
    } catch (...) {
        // A journal that does not parse keeps the date and base from its name, with zero files and
        // bytes.
        return summary;
    }
    QSet<QByteArray> moved;
    for (const JournalEntry &entry : std::as_const(content.entries)) {
        if (!summary.date.isValid() && entry.time.isValid())
            summary.date = entry.time;
        // A source counts once, with the size of its first move entry: two entries of 500 bytes
        // for one source give one file and 500 bytes.
        if (!IsMoveEntry(entry) || moved.contains(entry.source))
            continue;
        moved.insert(entry.source);
        // A negative size adds nothing instead of lowering the total.
        summary.bytes += qMax<qint64>(entry.size, 0);
    }
    summary.files = int(moved.size());
    try {
        const RestoreScope scope = FindRestoreScope(content.entries);
        if (!scope.baseFolder.isEmpty())
            summary.base = PathText(scope.baseFolder);
    } catch (...) {
        // No base holds its moves: the name says which base it was.
    }
    return summary;
}

QList<JournalSummary> FindJournals(const QList<QByteArray> &folders)
{
    QList<JournalSummary> journals;
    QSet<QString> names;
    for (const QByteArray &folder : folders) {
        const QDir dir(QFile::decodeName(folder));
        const QStringList found = dir.entryList({QStringLiteral("*_purge_*.csv")},
                                                QDir::Files | QDir::Readable, QDir::Name);
        for (const QString &name : found) {
            // Names are compared without their folder, so the order of folders decides which copy
            // is listed.
            if (names.contains(name))
                continue;
            names.insert(name);
            journals.append(SummarizeJournal(QFile::encodeName(dir.filePath(name))));
        }
    }
    // The stable sort keeps journals of equal date in the order in which they were found.
    std::stable_sort(
        journals.begin(), journals.end(),
        [](const JournalSummary &a, const JournalSummary &b) { return a.date > b.date; });
    return journals;
}
