#include "app/cli/TerminalProgress.h"

#include "app/cli/StopSignals.h"

#include <utility>

namespace {

// "Suppression des courriers. Veuillez patienter... " gives "Suppression des courriers".
QString phaseOf(const QString &statusText)
{
    QString phase = statusText.trimmed();
    const qsizetype wait = phase.indexOf(QStringLiteral(". Veuillez patienter"));
    if (wait >= 0)
        phase.truncate(wait);
    return phase;
}

QString duration(qint64 seconds)
{
    if (seconds >= 3600)
        return QStringLiteral("%1 h %2 min").arg(seconds / 3600).arg((seconds % 3600) / 60);
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

TerminalProgress::TerminalProgress(std::FILE *stream, bool isTerminal, QString disposedWord)
    : m_stream(stream), m_isTerminal(isTerminal), m_disposedWord(std::move(disposedWord))
{
    m_clock.start();
}

void TerminalProgress::setStatusText(const QString &text)
{
    m_phase = phaseOf(text);
    if (m_isTerminal)
        draw(true);
    else
        writeLine(m_phase + QStringLiteral("..."));
}

void TerminalProgress::resetGauge()
{
    m_examined = 0;
    m_maximum = 0;
}

void TerminalProgress::raiseMaximum(int count)
{
    m_maximum += count;
}

void TerminalProgress::stepProgress()
{
    if (m_examined < m_maximum)
        ++m_examined;
    if (m_examined == 1)
        m_clock.restart();
    draw(false);
}

bool TerminalProgress::stopRequested() const
{
    return StopSignals::received() != 0;
}

void TerminalProgress::printLine(const QString &line)
{
    if (m_isTerminal && m_lineOpen) {
        std::fputs("\r\033[K", m_stream);
        m_lineOpen = false;
    }
    const QByteArray bytes = line.toUtf8() + '\n';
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

void TerminalProgress::draw(bool force)
{
    if (!m_isTerminal)
        return;
    const qint64 now = m_clock.elapsed();
    // A few redraws a second are plenty; each one is a write to the terminal.
    if (!force && m_lastDraw >= 0 && now - m_lastDraw < 100 && now >= m_lastDraw)
        return;
    m_lastDraw = now;
    constexpr int width = 24;
    const int filled = m_maximum > 0 ? int(qint64(m_examined) * width / m_maximum) : 0;
    QString line = u'[' + QString(filled, u'#') + QString(width - filled, u'-') + u']';
    line += u' ' + m_phase +
            QStringLiteral(" : %1/%2 examinés, %3 %4")
                .arg(m_examined)
                .arg(m_maximum)
                .arg(m_disposed)
                .arg(m_disposedWord);
    if (m_examined > 0 && m_examined < m_maximum && now > 1000) {
        const qint64 left = now * (m_maximum - m_examined) / m_examined / 1000;
        line += QStringLiteral(", reste ") + duration(left);
    }
    const QByteArray bytes = "\r" + line.toUtf8() + "\033[K";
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
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), m_stream);
    std::fflush(m_stream);
}

void TerminalProgress::finish()
{
    if (m_isTerminal) {
        draw(true);
        std::fputc('\n', m_stream);
        std::fflush(m_stream);
        m_lineOpen = false;
        return;
    }
    writeLine(QStringLiteral("Total : %1 fichiers examinés, %2 %3.")
                  .arg(m_examined)
                  .arg(m_disposed)
                  .arg(m_disposedWord));
}
