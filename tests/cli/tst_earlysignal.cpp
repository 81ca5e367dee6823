#include "ProgramRun.h"
#include "ServerBase.h"
#include "fixtures/TestFolders.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <csignal>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QByteArray Program = QByteArrayLiteral(OSTRIVANEL_PROGRAM);

enum class Moment {
    // Sent at once after the launch by a parent that starts the program with
    // the signal blocked: it waits, pending, until the program lets it through.
    PendingFromLaunch,
    // Sent as soon as the program has its handler, then a few milliseconds later.
    HandlerInPlace,
    HandlerPlus2Ms,
    HandlerPlus20Ms,
    // Sent while the command waits for the server's first answer.
    DuringConnection,
};

// True once the process catches signal (its SigCgt mask in /proc).
bool catches(qint64 pid, int signal)
{
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
    }
    return false;
}

} // namespace

// A stop signal in the first moments of the program, before any run: the
// program ends at once with 128+N and says so, the window as the command
// line, and nothing of the base changes.
class TestEarlySignal : public QObject {
    Q_OBJECT

private:
    ServerTestFolders m_folders;

private Q_SLOTS:
    void initTestCase() { m_folders.prepare(); }
    void init() { m_folders.renew(); }
    void cleanup() { m_folders.drop(); }

    void signalBeforeAnyRunEndsTheProgramSaid_data()
    {
        QTest::addColumn<bool>("window");
        QTest::addColumn<int>("signal");
        QTest::addColumn<Moment>("moment");
        QTest::addColumn<QString>("name");
        const QString term = u"SIGTERM"_s;
        QTest::newRow("command, pending from the launch")
            << false << int(SIGTERM) << Moment::PendingFromLaunch << term;
        QTest::newRow("command, handler in place")
            << false << int(SIGTERM) << Moment::HandlerInPlace << term;
        QTest::newRow("command, 2 ms later")
            << false << int(SIGTERM) << Moment::HandlerPlus2Ms << term;
        QTest::newRow("command, 20 ms later")
            << false << int(SIGTERM) << Moment::HandlerPlus20Ms << term;
        QTest::newRow("command, during the connection")
            << false << int(SIGTERM) << Moment::DuringConnection << term;
        QTest::newRow("command, Ctrl-C during the connection")
            << false << int(SIGINT) << Moment::DuringConnection << u"SIGINT (Ctrl-C)"_s;
        QTest::newRow("command, SIGHUP, handler in place")
            << false << int(SIGHUP) << Moment::HandlerInPlace << u"SIGHUP"_s;
        QTest::newRow("window, pending from the launch")
            << true << int(SIGTERM) << Moment::PendingFromLaunch << term;
        QTest::newRow("window, handler in place")
            << true << int(SIGTERM) << Moment::HandlerInPlace << term;
        QTest::newRow("window, 2 ms later")
            << true << int(SIGTERM) << Moment::HandlerPlus2Ms << term;
        QTest::newRow("window, 20 ms later")
            << true << int(SIGTERM) << Moment::HandlerPlus20Ms << term;
    }
    void signalBeforeAnyRunEndsTheProgramSaid()
    {
        QFETCH(bool, window);
        QFETCH(int, signal);
        QFETCH(Moment, moment);
        QFETCH(QString, name);

        // The server never answers the session's first request: the command
        // stays in its connection until the signal comes.
        ServerBase base;
        TdsStandIn::Options options;
        options.stallAt = {1};
        options.hang = true;
        base.start(m_folders.nativePath(), options, "QUERY TIMEOUT=60\n");
        const TreeSnapshot before = SnapshotOf(base.folder);

        QProcess process;
        QProcessEnvironment env = base.environment();
        QStringList arguments;
        if (window)
            env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        else
            arguments = {u"purge"_s, QFile::decodeName(base.folder), u"--images"_s, u"--yes"_s};
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(QFile::decodeName(base.root));
        if (moment == Moment::PendingFromLaunch) {
            process.setChildProcessModifier([signal] {
                sigset_t blocked;
                sigemptyset(&blocked);
                sigaddset(&blocked, signal);
                sigprocmask(SIG_BLOCK, &blocked, nullptr);
            });
        }
        process.start(QFile::decodeName(Program), arguments);
        QVERIFY(process.waitForStarted(10000));
        const qint64 pid = process.processId();

        QElapsedTimer waited;
        waited.start();
        if (moment == Moment::DuringConnection) {
            QByteArray err;
            while (!err.contains("Connexion à la base de données...") && waited.elapsed() < 20000) {
                process.waitForReadyRead(100);
                err += process.readAllStandardError();
            }
            QVERIFY2(err.contains("Connexion"), err.constData());
            // The login and the first request are on their way.
            QThread::msleep(200);
        } else if (moment != Moment::PendingFromLaunch) {
            while (!catches(pid, signal) && waited.elapsed() < 20000)
                ::usleep(100);
            QVERIFY(catches(pid, signal));
            if (moment == Moment::HandlerPlus2Ms)
                QThread::msleep(2);
            else if (moment == Moment::HandlerPlus20Ms)
                QThread::msleep(20);
        }
        QCOMPARE(::kill(pid_t(pid), signal), 0);

        // At once, not after the server's time-out.
        QVERIFY(process.waitForFinished(15000));
        const QString err = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(process.exitStatus() == QProcess::NormalExit, qPrintable(err));
        QCOMPARE(process.exitCode(), 128 + signal);
        QVERIFY2(err.contains(u"ostrivanel-purge: interrompu par le signal "_s + name + u".\n"_s),
                 qPrintable(err));
        QCOMPARE(SnapshotOf(base.folder), before);
    }
};

QTEST_GUILESS_MAIN(TestEarlySignal)
#include "tst_earlysignal.moc"
