/*
 * Shows a run's progress on a stream: on a terminal, one line redrawn in place with a bar, figures
 * and remaining time; elsewhere, a plain line for each phase and a total. The run's calls update
 * the counters and then ask for a draw, which is limited in rate unless forced. Messages erase the
 * gauge line, print themselves and have it drawn again. A change of terminal size sets a flag that
 * the next draw takes up.
 */
#include "app/cli/TerminalProgress.h"

#include "app/cli/CommandOutput.h"
#include "app/cli/StopSignals.h"
#include "common/FrenchText.h"
#include "common/PathText.h"
#include "purge/journal/JournalEntry.h"

#include <QStringList>
#include <chrono>
#include <csignal>
#include <sys/ioctl.h>
#include <unistd.h>
#include <utility>

namespace {

// Set when the terminal was resized; its width is read again at the next draw.
volatile std::sig_atomic_t resized = 0;

// Runs inside a signal handler, so it does no more than set a flag; draw() does the work.
void onResize(int)
{
    resized = 1;
}

// Saved by the constructor and put back by the destructor. There is room for one, so two terminal
// gauges must not live at once.
struct sigaction previousResize;

// Narrower than this, the terminal's size is not believed.
constexpr int kLeastColumns = 10;

// A size that cannot be read, or one such as 0 columns, gives 80.
int terminalColumns(std::FILE *stream)
{
    struct winsize size {};
    if (::ioctl(::fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col >= kLeastColumns)
        return size.ws_col;
    return 80;
}

QString duration(qint64 seconds)
{
    // 3725 seconds give "1 h 2 min" and 125 give "2:05".
    if (seconds >= 3600)
        return QStringLiteral("%1\u00A0h\u00A0%2\u00A0min")
            .arg(seconds / 3600)
            .arg((seconds % 3600) / 60);
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString bar(int inner, int done, int total)
{
    // 50 of 200 over an inner width of 24 gives 6 '#' and 18 '-'. The product is made in 64 bits
    // so that large counts do not overflow, and a total of 0 gives an empty bar.
    const int filled = total > 0 ? int(qint64(qMin(done, total)) * inner / total) : 0;
    return u'[' + QString(filled, u'#') + QString(inner - filled, u'-') + u']';
}

// A line's text in two forms: as shown, and with its figures at their
// largest, which decides the layout so that it does not jump as they grow.
struct Choice {
    QString shown;
    QString widest;
};

// The first choice that fits after a bar as wide as the room left allows,
// then the first that fits alone, then the last one cut; tail is added when
// it still fits.
QString fit(const QList<Choice> &choices, const QString &tail, int room, int done, int total,
            bool withBar)
{
    constexpr int kLeastBar = 8;
    constexpr int kFullBar = 24;
    // The tail is measured with the text alone, or with bar and text together, and is dropped
    // whole when it does not fit.
    const auto withTail = [&](const QString &text) {
        return TerminalProgress::displayWidth(text + tail) <= room ? text + tail : text;
    };
    if (withBar) {
        for (const Choice &choice : choices) {
            // Takes off the blank after the bar and its two brackets. With room 79 and a widest
            // text of 40, 36 are left; the bar is held to 24, and 12 columns remain for the tail.
            const int left = room - TerminalProgress::displayWidth(choice.widest) - 1 - 2;
            if (left >= kLeastBar)
                return withTail(bar(qMin(left, kFullBar), done, total) + u' ' + choice.shown);
        }
    }
    for (const Choice &choice : choices) {
        if (TerminalProgress::displayWidth(choice.widest) <= room)
            return withTail(choice.shown);
    }
    // Stops one column short of the room to keep a place for the ellipsis.
    QString cut;
    for (const QChar c : choices.last().shown) {
        if (TerminalProgress::displayWidth(cut + c) > room - 1)
            break;
        cut += c;
    }
    return cut + u'…';
}

} // namespace

int TerminalProgress::displayWidth(const QString &text)
{
    int width = 0;
    // Counts code points, not UTF-16 units, so a character outside the basic plane counts once. An
    // "e" followed by a combining accent is 1 wide, not 2.
    for (const char32_t c : text.toUcs4()) {
        switch (QChar::category(c)) {
        case QChar::Mark_NonSpacing:
        case QChar::Mark_Enclosing:
        case QChar::Other_Format:
        case QChar::Other_Control:
            break;
        default:
            ++width;
        }
    }
    return width;
}

TerminalProgress::Clock TerminalProgress::steadyClock()
{
    // A steady clock does not jump when the system time is set, which would spoil the remaining
    // time.
    return [] {
        return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count());
    };
}

TerminalProgress::TerminalProgress(std::FILE *stream, bool isTerminal, QString disposedOne,
                                   QString disposedMany, Clock clock)
    : m_stream(stream), m_isTerminal(isTerminal), m_disposedOne(std::move(disposedOne)),
      m_disposedMany(std::move(disposedMany)), m_clock(std::move(clock))
{
    m_examinedSince = m_clock();
    if (m_isTerminal) {
        // Cleared before the handler is in place, so a resize that comes just after is not lost.
        resized = 0;
        struct sigaction action {};
        action.sa_handler = onResize;
        sigemptyset(&action.sa_mask);
        // A resize then does not make restartable system calls elsewhere in the program fail with
        // EINTR.
        action.sa_flags = SA_RESTART;
        sigaction(SIGWINCH, &action, &previousResize);
        m_columns = terminalColumns(m_stream);
    }
}

TerminalProgress::~TerminalProgress()
{
    if (m_isTerminal)
        sigaction(SIGWINCH, &previousResize, nullptr);
}

void TerminalProgress::setStatusText(const QString &text)
{
    m_phase = text.trimmed();
    showPhase();
}

void TerminalProgress::showPhase()
{
    if (m_quiet)
        return;
    // The counting shows itself once it has found something: a "0 fichier"
    // drawn first would stand there until the next draw, a question perhaps.
    if (m_isTerminal) {
        if (!m_counting || m_toExamine > 0)
            draw(true);
    } else
        writeLine(m_phase + QStringLiteral("…"));
}

void TerminalProgress::enterPhase(PurgePhase phase)
{
    // What the counting found stays in view, however quickly it went.
    if (m_counting && phase != PurgePhase::Counting)
        draw(true);
    // Set before showPhase(), which reads both the counting flag and the phase text.
    m_counting = phase == PurgePhase::Counting;
    m_currentPhase = phase;
    // Without a phase entered, finish() prints nothing; a status text alone does not count.
    m_begun = true;
    m_phase = PhaseShortText(phase);
    showPhase();
}

void TerminalProgress::resetGauge()
{
    // The count of files disposed of is kept, so it runs on across gauges.
    m_examined = 0;
    m_toExamine = 0;
}

void TerminalProgress::raiseFilesToExamine(int count)
{
    m_toExamine += count;
    draw(false);
}

void TerminalProgress::filesExamined(int count)
{
    const bool first = m_examined == 0;
    // Held at the announced total, so the bar and the remaining time never go past the end. Files
    // must therefore be announced before they are examined.
    m_examined = qMin(m_examined + count, m_toExamine);
    // Timing restarts with the first batch, so that the wait before it does not inflate the
    // remaining time.
    if (first)
        m_examinedSince = m_clock();
    draw(false);
}

bool TerminalProgress::stopRequested() const
{
    return StopSignals::received() != 0;
}

void TerminalProgress::endLine()
{
    if (m_isTerminal && m_lineOpen) {
        std::fputs("\r\033[K", m_stream);
        std::fflush(m_stream);
        m_lineOpen = false;
    }
}

void TerminalProgress::printLine(const QString &line)
{
    // Erase, print, then draw again below: without the first step the message would overwrite part
    // of the gauge. Quiet mode stops the redraw but not the message.
    endLine();
    const QByteArray bytes = PrefixedLines(line).toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), m_stream);
    std::fflush(m_stream);
    if (m_isTerminal)
        draw(true);
}

void TerminalProgress::fileDisposed()
{
    ++m_disposed;
    draw(false);
}

void TerminalProgress::fileKept(const JournalEntry &entry)
{
    printLine(FrenchLabel(QStringLiteral("Conservé"), PathText(entry.source)) +
              QStringLiteral(" (%1)").arg(QString::fromUtf8(entry.destination)));
}

QString TerminalProgress::line(int columns, qint64 now) const
{
    // The last column stays free: some terminals wrap as soon as it is written.
    const int room = qMax(columns - 1, kLeastColumns - 1);
    const QString phase = FrenchLabel(m_phase, QString());
    // The total is still growing here, so there is neither bar nor remaining time, just texts from
    // longest to shortest.
    if (m_counting) {
        const QString files =
            CountText(m_toExamine, QStringLiteral("fichier"), QStringLiteral("fichiers"));
        const QString toExamine = files + QStringLiteral(" à examiner");
        return fit({{phase + files, phase + files}, {toExamine, toExamine}, {files, files}}, {},
                   room, 0, 0, false);
    }
    const auto figures = [&](int examined, int disposed) {
        return QStringLiteral("%1/%2 examinés, %3")
            .arg(NumberText(examined), NumberText(m_toExamine),
                 CountText(disposed, m_disposedOne, m_disposedMany));
    };
    const auto shortFigures = [&](int examined) {
        return QStringLiteral("%1/%2").arg(NumberText(examined), NumberText(m_toExamine));
    };
    const QString shown = figures(m_examined, m_disposed);
    // Both figures at the full total give the widest text, so the layout chosen now still fits at
    // the end.
    const QString widest = figures(m_toExamine, m_toExamine);
    QString left;
    // Waits for one second of timing and at least one file, which also avoids a division by zero.
    // 50 of 200 files in 10000 ms leave 10000 * 150 / 50 / 1000 = 30 seconds, shown as "0:30".
    if (m_examined > 0 && m_examined < m_toExamine && now > 1000)
        left = QStringLiteral(", reste ") +
               duration(now * (m_toExamine - m_examined) / m_examined / 1000);
    return fit({{phase + shown, phase + widest},
                {shown, widest},
                {shortFigures(m_examined), shortFigures(m_toExamine)}},
               left, room, m_examined, m_toExamine, true);
}

void TerminalProgress::draw(bool force)
{
    if (!m_isTerminal || m_quiet)
        return;
    // Falls back when filesExamined() restarts the timing. The test now >= m_lastDraw lets that
    // draw through; with a last draw at 5000 and now at 0, the difference alone would block draws
    // for five seconds.
    const qint64 now = m_clock() - m_examinedSince;
    // A few redraws a second are plenty; each one is a write to the terminal.
    if (!force && resized == 0 && m_lastDraw >= 0 && now - m_lastDraw < 100 && now >= m_lastDraw)
        return;
    m_lastDraw = now;
    if (resized != 0) {
        // Cleared before the width is read, so a resize that comes in between is seen at the next
        // draw.
        resized = 0;
        m_columns = terminalColumns(m_stream);
    }
    // The text is written over the old line, and the closing sequence erases what a longer one
    // left behind.
    const QByteArray bytes = "\r" + line(m_columns, now).toUtf8() + "\033[K";
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), m_stream);
    std::fflush(m_stream);
    m_lineOpen = true;
}

void TerminalProgress::writeLine(const QString &line)
{
    if (m_lineOpen) {
        std::fputc('\n', m_stream);
        m_lineOpen = false;
    }
    const QByteArray bytes = PrefixedLines(line).toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), m_stream);
    std::fflush(m_stream);
}

void TerminalProgress::finish()
{
    if (m_quiet || !m_begun)
        return;
    if (m_isTerminal) {
        // Forced, because the last figures may have been held back by the 100 ms limit. The
        // newline then leaves them in view.
        draw(true);
        std::fputc('\n', m_stream);
        std::fflush(m_stream);
        m_lineOpen = false;
        return;
    }
    writeLine(FrenchLabel(QStringLiteral("Total"),
                          CountText(m_examined, QStringLiteral("fichier examiné"),
                                    QStringLiteral("fichiers examinés")) +
                              QStringLiteral(", ") +
                              CountText(m_disposed, m_disposedOne, m_disposedMany) + u'.'));
}
