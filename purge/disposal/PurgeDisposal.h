#pragma once

#include "purge/PurgeOptions.h"
#include "purge/disposal/FileDisposal.h"

#include <QByteArray>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <functional>

class JournalWriter;

// What becomes of each file that a walk finds unreferenced: it is disposed of
// (in a dry run, only counted as if it were) and recorded, one line per file,
// in the run's journal and report. The journal is created right before the
// first file goes, so that no file goes unrecorded; an error writing it ends
// the run.
class PurgeDisposal : public FileDisposal {
public:
    // journal and report may be null; in a dry run nothing but the report is written.
    PurgeDisposal(PurgeOptions options, bool dryRun, JournalWriter *journal, JournalWriter *report);

    // True when the file left its place (in a dry run: would leave it).
    bool dispose(const QByteArray &filePath) override;

    const PurgeOptions &options() const { return m_options; }
    bool isDryRun() const { return m_dryRun; }
    // Files disposed of (or that would be) and files that stayed on failure.
    int disposedCount() const { return m_disposed; }
    int failedCount() const { return m_failed; }

    // Called after each file disposed of, for progress displays.
    std::function<void()> onDisposed;

    // The journal's name of the phase that a file's document folder belongs to.
    static QString PhaseOf(const QByteArray &baseFolder, const QByteArray &filePath);

private:
    void record(const QString &action, const QByteArray &source, const QByteArray &destination,
                qint64 size, const QDateTime &modified);

    PurgeOptions m_options;
    bool m_dryRun;
    JournalWriter *m_journal;
    JournalWriter *m_report;
    int m_disposed = 0;
    int m_failed = 0;
    // A dry run's files: a walk that meets one again (a folder walked twice)
    // would no longer find it in a real run.
    QSet<QByteArray> m_wouldGo;
};
