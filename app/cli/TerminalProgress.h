#pragma once

#include "purge/PurgeProgress.h"

#include <QString>
#include <cstdio>
#include <functional>

// A purge run's progress on standard error. On a terminal: one line redrawn
// in place, as wide as the terminal at most (read again when it is resized),
// with a bar, the phase, the files examined of those to examine, the files
// disposed of and the time left; parts are left out when the terminal is
// narrow. Elsewhere (a log, a pipe): a line per phase and the totals at the end.
class TerminalProgress : public PurgeProgress {
public:
    // Milliseconds of a clock that never goes back; the time left is
    // reckoned from it.
    using Clock = std::function<qint64()>;
    // The system's steady clock.
    static Clock steadyClock();

    // disposedOne, disposedMany: "supprimé" and "supprimés", "déplacé" and
    // "déplacés", or their dry-run forms.
    TerminalProgress(std::FILE *stream, bool isTerminal, QString disposedOne, QString disposedMany,
                     Clock clock = steadyClock());
    ~TerminalProgress() override;
    TerminalProgress(const TerminalProgress &) = delete;
    TerminalProgress &operator=(const TerminalProgress &) = delete;

    void setStatusText(const QString &text) override;
    void enterPhase(PurgePhase phase) override;
    void resetGauge() override;
    void raiseMaximum(int) override {}
    void stepProgress() override {}
    void raiseFilesToExamine(int count) override;
    void filesExamined(int count) override;
    void processMessages() override {}
    // A signal asked the run to stop.
    bool stopRequested() const override;

    void fileDisposed() override;
    // The file's line: "Conservé : <path> (<why>)".
    void fileKept(const JournalEntry &entry) override;
    void notice(const QString &text) override { printLine(text); }

    // No bar, no phases, no totals: only the messages.
    void setQuiet(bool quiet) { m_quiet = quiet; }
    // The bar's line is cleared, for a question; the next step draws it again.
    void endLine();

    // Ends the bar's line, or writes the totals line; nothing before the
    // first phase (a run refused at its gates).
    void finish();
    // A message of its own line, above the bar, which is then drawn again.
    void printLine(const QString &line);

    int examined() const { return m_examined; }
    // The phase entered last.
    PurgePhase phase() const { return m_currentPhase; }

    // Columns that text takes on a terminal: a letter with its accents is one.
    static int displayWidth(const QString &text);

private:
    void showPhase();
    void draw(bool force);
    QString line(int columns, qint64 now) const;
    void writeLine(const QString &line);

    std::FILE *m_stream;
    bool m_isTerminal;
    bool m_quiet = false;
    QString m_disposedOne;
    QString m_disposedMany;
    QString m_phase;
    bool m_counting = false;
    PurgePhase m_currentPhase = PurgePhase::Counting;
    int m_toExamine = 0;
    int m_examined = 0;
    int m_disposed = 0;
    int m_columns = 80;
    Clock m_clock;
    // When the first file was examined: the time left is reckoned from there.
    qint64 m_examinedSince = 0;
    qint64 m_lastDraw = -1;
    bool m_begun = false;
    bool m_lineOpen = false;
};
