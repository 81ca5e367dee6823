#include "app/cli/TerminalProgress.h"
#include "purge/PurgePhase.h"

#include <QTest>
#include <cstdio>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A real terminal of a given width: the progress writes to its slave side,
// the test reads what it wrote from the master side.
class Terminal {
public:
    explicit Terminal(int columns)
    {
        struct winsize size {};
        size.ws_col = static_cast<unsigned short>(columns);
        size.ws_row = 24;
        if (::openpty(&m_master, &m_slave, nullptr, nullptr, &size) != 0)
            return;
        // Raw: the bytes arrive as written, with no newline translation.
        struct termios mode {};
        ::tcgetattr(m_slave, &mode);
        ::cfmakeraw(&mode);
        ::tcsetattr(m_slave, TCSANOW, &mode);
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
        m_stream = ::fdopen(m_slave, "w");
    }
    ~Terminal()
    {
        if (m_stream)
            std::fclose(m_stream);
        else if (m_slave >= 0)
            ::close(m_slave);
        if (m_master >= 0)
            ::close(m_master);
    }
    Terminal(const Terminal &) = delete;
    Terminal &operator=(const Terminal &) = delete;

    std::FILE *stream() const { return m_stream; }

    QByteArray written()
    {
        std::fflush(m_stream);
        QByteArray bytes;
        char buffer[4096];
        for (;;) {
            const ssize_t count = ::read(m_master, buffer, sizeof buffer);
            if (count <= 0)
                break;
            bytes.append(buffer, count);
        }
        return bytes;
    }

private:
    int m_master = -1;
    int m_slave = -1;
    std::FILE *m_stream = nullptr;
};

// The line drawn last: between the last carriage return and the erasing of
// the rest of the line.
QString lastLine(const QByteArray &written)
{
    const qsizetype end = written.lastIndexOf("\033[K");
    const qsizetype start = written.lastIndexOf('\r', end);
    if (end < 0 || start < 0)
        return {};
    return QString::fromUtf8(written.mid(start + 1, end - start - 1));
}

QString bar(int filled, int inner)
{
    return u'[' + QString(filled, u'#') + QString(inner - filled, u'-') + u']';
}

} // namespace

Q_DECLARE_METATYPE(PurgePhase)

// The line that a purge run's progress redraws on a terminal, from its phase,
// its figures and the time, on a clock that the test sets.
class TestTerminalProgress : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void line_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<PurgePhase>("phase");
        QTest::addColumn<bool>("dryRun");
        QTest::addColumn<int>("toExamine");
        QTest::addColumn<int>("examined");
        QTest::addColumn<int>("disposed");
        // Milliseconds since the first file was examined.
        QTest::addColumn<qint64>("elapsed");
        QTest::addColumn<QString>("line");

        const QString group = QLocale(QLocale::French, QLocale::France).groupSeparator();
        QTest::newRow("counting") << 80 << PurgePhase::Counting << false << 12 << 0 << 0
                                  << qint64(0)
                                  << u"Comptabilisation des fichiers\u00A0: 12 fichiers"_s;
        // Under a second in, the time left is not guessed; the bar takes the
        // room that the figures at their largest leave.
        QTest::newRow("letters, under a second")
            << 80 << PurgePhase::Letters << false << 12 << 10 << 4 << qint64(500)
            << bar(16, 20) + u" Suppression des courriers\u00A0: 10/12 examinés, 4 supprimés"_s;
        QTest::newRow("images, time left on a wide terminal")
            << 120 << PurgePhase::Images << false << 400 << 100 << 3 << qint64(5000)
            << bar(6, 24) +
                   u" Suppression des images\u00A0: 100/400 examinés, 3 supprimés, reste 0:15"_s;
        QTest::newRow("documents, over an hour left")
            << 200 << PurgePhase::Documents << false << 20000 << 1000 << 10 << qint64(200000)
            << bar(1, 24) + u" Suppression des documents externes\u00A0: 1"_s + group +
                   u"000/20"_s + group +
                   u"000 examinés, 10 supprimés, reste 1\u00A0h\u00A03\u00A0min"_s;
        QTest::newRow("narrow terminal: the counts alone")
            << 40 << PurgePhase::Images << false << 400 << 100 << 3 << qint64(5000)
            << bar(6, 24) + u" 100/400"_s;
        QTest::newRow("dry run")
            << 80 << PurgePhase::Letters << true << 12 << 10 << 4 << qint64(0)
            << bar(15, 19) + u" Suppression des courriers\u00A0: 10/12 examinés, 4 à déplacer"_s;
    }

    void line()
    {
        QFETCH(int, columns);
        QFETCH(PurgePhase, phase);
        QFETCH(bool, dryRun);
        QFETCH(int, toExamine);
        QFETCH(int, examined);
        QFETCH(int, disposed);
        QFETCH(qint64, elapsed);
        QFETCH(QString, line);

        Terminal terminal(columns);
        QVERIFY(terminal.stream());
        qint64 now = 0;
        TerminalProgress progress(terminal.stream(), true, dryRun ? u"à déplacer"_s : u"supprimé"_s,
                                  dryRun ? u"à déplacer"_s : u"supprimés"_s,
                                  [&now] { return now; });
        progress.resetGauge();
        progress.enterPhase(PurgePhase::Counting);
        progress.raiseFilesToExamine(toExamine);
        if (phase != PurgePhase::Counting) {
            progress.enterPhase(phase);
            now = 1000;
            progress.filesExamined(examined);
            for (int i = 0; i < disposed; ++i)
                progress.fileDisposed();
            now += elapsed;
        }
        progress.finish();

        const QByteArray written = terminal.written();
        QCOMPARE(lastLine(written), line);
        // The line ends when the progress finishes; the status's own
        // "Veuillez patienter" is never drawn.
        QVERIFY(written.endsWith("\033[K\n"));
        QVERIFY(!written.contains("Veuillez"));
    }
};

QTEST_GUILESS_MAIN(TestTerminalProgress)
#include "tst_terminalprogress.moc"
