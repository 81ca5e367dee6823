#include "purge/disposal/PurgeDisposal.h"

#include "purge/disposal/DisposeFile.h"
#include "purge/journal/JournalEntry.h"
#include "purge/journal/JournalWriter.h"

#include <QDateTime>
#include <optional>
#include <sys/stat.h>
#include <utility>

namespace {

struct FileFacts {
    qint64 size = -1;
    QDateTime modified;
};

FileFacts factsOf(const QByteArray &path)
{
    FileFacts facts;
    struct stat info;
    if (::lstat(path.constData(), &info) != 0)
        return facts;
    facts.size = info.st_size;
    facts.modified = QDateTime::fromMSecsSinceEpoch(qint64(info.st_mtim.tv_sec) * 1000 +
                                                    info.st_mtim.tv_nsec / 1000000);
    return facts;
}

} // namespace

PurgeDisposal::PurgeDisposal(PurgeOptions options, bool dryRun, JournalWriter *journal,
                             JournalWriter *report)
    : m_options(std::move(options)), m_dryRun(dryRun), m_journal(dryRun ? nullptr : journal),
      m_report(report)
{
}

QString PurgeDisposal::PhaseOf(const QByteArray &baseFolder, const QByteArray &filePath)
{
    const QByteArray relative = filePath.mid(baseFolder.size());
    const QByteArray folder = relative.left(relative.indexOf('/'));
    if (folder == "Letters")
        return QStringLiteral("courriers");
    if (folder == "Images")
        return QStringLiteral("images");
    return QStringLiteral("documents");
}

bool PurgeDisposal::dispose(const QByteArray &filePath)
{
    const FileFacts facts = factsOf(filePath);
    std::optional<QByteArray> target;
    if (m_options.move) {
        target = DisposalTarget(m_options, filePath);
    }

    if (m_dryRun) {
        if (m_wouldGo.contains(filePath))
            return false;
        const bool would = !m_options.move || target.has_value();
        if (would) {
            record(m_options.move ? JournalAction::WouldMove : JournalAction::WouldDelete, filePath,
                   target.value_or(QByteArray()), facts.size, facts.modified);
            ++m_disposed;
            m_wouldGo.insert(filePath);
            if (onDisposed)
                onDisposed();
        }
        return would;
    }

    // A file gone since the walk listed it has nothing to dispose of or record.
    if (facts.size < 0)
        return false;
    // The journal exists before the first file goes.
    if (m_journal)
        m_journal->open();
    const bool gone = DisposeFile(m_options, filePath);
    if (gone) {
        ++m_disposed;
        record(m_options.move ? JournalAction::Moved : JournalAction::Deleted, filePath,
               target.value_or(QByteArray()), facts.size, facts.modified);
        if (onDisposed)
            onDisposed();
    } else {
        ++m_failed;
        record(JournalAction::Kept, filePath,
               (m_options.move ? QStringLiteral("déplacement impossible")
                               : QStringLiteral("suppression impossible"))
                   .toUtf8(),
               facts.size, facts.modified);
    }
    return gone;
}

void PurgeDisposal::record(const QString &action, const QByteArray &source,
                           const QByteArray &destination, qint64 size, const QDateTime &modified)
{
    JournalEntry entry;
    entry.time = QDateTime::currentDateTime();
    entry.phase = PhaseOf(m_options.baseFolder, source);
    entry.action = action;
    entry.source = source;
    entry.destination = destination;
    entry.size = size;
    entry.modified = modified;
    if (m_journal)
        m_journal->write(entry);
    if (m_report)
        m_report->write(entry);
}
