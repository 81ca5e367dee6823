#pragma once

#include "purge/PurgeProgress.h"

#include <QElapsedTimer>
#include <QString>
#include <cstdio>

// A purge run's progress on standard error. On a terminal: one line redrawn
// in place with a bar, the phase, the files examined of the count, the files
// disposed of and the time left. Elsewhere (a log, a pipe): a line per phase
// and the totals at the end.
class TerminalProgress : public PurgeProgress {
public:
    // disposedWord: "supprimés", "déplacés", or their dry-run forms.
    TerminalProgress(std::FILE *stream, bool isTerminal, QString disposedWord);

    void setStatusText(const QString &text) override;
    void resetGauge() override;
    void raiseMaximum(int count) override;
    void stepProgress() override;
    void processMessages() override {}
    // A signal asked the run to stop.
    bool stopRequested() const override;

    void fileDisposed();
    // Ends the bar's line, or writes the totals line.
    void finish();
    // A message of its own line, above the bar, which is then drawn again.
    void printLine(const QString &line);

    int examined() const { return m_examined; }

private:
    void draw(bool force);
    void writeLine(const QString &line);

    std::FILE *m_stream;
    bool m_isTerminal;
    QString m_disposedWord;
    QString m_phase;
    int m_maximum = 0;
    int m_examined = 0;
    int m_disposed = 0;
    QElapsedTimer m_clock;
    qint64 m_lastDraw = -1;
    bool m_lineOpen = false;
};
