#include "ProgramRun.h"
#include "ServerBase.h"
#include "fixtures/TestFolders.h"

#include <QElapsedTimer>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QByteArray Program = QByteArrayLiteral(OSTRIVANEL_PROGRAM);

enum class Failure { Deadlock, LockTimeout, Dropped };

QString logOf(const ServerBase &base)
{
    QFile log(base.server->logFile());
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

} // namespace

// The first moments of a purge on a SQL Server base, through the real program
// and the real FreeTDS driver to the TDS stand-in: the session's first
// requests, the version query and the table check are asked again after a
// failure that asking again may cure, as the later reads are; a server that
// keeps silent is said once, after the query timeout.
class TestServerStart : public QObject {
    Q_OBJECT

private:
    ServerTestFolders m_folders;

private Q_SLOTS:
    void initTestCase() { m_folders.prepare(); }
    void init() { m_folders.renew(); }
    void cleanup() { m_folders.drop(); }

    void firstRequestsAreAskedAgain_data()
    {
        QTest::addColumn<int>("request");
        QTest::addColumn<Failure>("failure");
        // Requests of the run, counted from 1 over every connection: the
        // session's setting and its check, the version query, the check of
        // the table Images.
        const std::pair<int, const char *> requests[] = {{1, "QUOTED_IDENTIFIER OFF"},
                                                         {2, "the session's setting read back"},
                                                         {3, "the version query"},
                                                         {4, "the table check"}};
        for (const auto &[request, what] : requests) {
            QTest::addRow("deadlock on %s", what) << request << Failure::Deadlock;
            QTest::addRow("lock timeout on %s", what) << request << Failure::LockTimeout;
            QTest::addRow("link dropped on %s", what) << request << Failure::Dropped;
        }
    }
    void firstRequestsAreAskedAgain()
    {
        QFETCH(int, request);
        QFETCH(Failure, failure);
        TdsStandIn::Options options;
        if (failure == Failure::Dropped) {
            options.dropAt = {request};
        } else {
            options.errorAt = {request};
            options.errorNumber = failure == Failure::Deadlock ? 1205 : 1222;
        }
        ServerBase base;
        base.start(m_folders.nativePath(), options);

        const ProgramRun run = RunProgram(Program, {"purge", base.folder, "--images", "--yes"},
                                          base.environment(), base.root);
        QVERIFY2(run.status == 0, qPrintable(run.err + logOf(base)));
        QCOMPARE(ListTree(base.folder + "/Images"), QList<QByteArray>{"KEEP.JPG"});
        QVERIFY2(run.out.contains(u"Le programme a supprimé 3 fichiers"_s), qPrintable(run.out));
        // The failure did happen, and was met by asking again.
        QVERIFY2(base.server->count() > request, qPrintable(logOf(base)));
        QCOMPARE(base.server->count(u"logins"_s), failure == Failure::Dropped ? 2 : 1);
    }

    // A server that stops answering at one of the run's requests: said once,
    // with the engine store's timeout, after about that time, not after
    // several silent attempts; nothing is disposed of.
    void silentServerIsSaidOnce_data()
    {
        QTest::addColumn<int>("request");
        QTest::addColumn<bool>("hang");
        QTest::newRow("session setting") << 1 << false;
        QTest::newRow("version query") << 3 << false;
        QTest::newRow("table check") << 4 << false;
        QTest::newRow("table check, cancel ignored") << 4 << true;
        QTest::newRow("column read") << 5 << false;
        QTest::newRow("column read, cancel ignored") << 5 << true;
    }
    void silentServerIsSaidOnce()
    {
        QFETCH(int, request);
        QFETCH(bool, hang);
        constexpr int TimeoutSeconds = 3;
        TdsStandIn::Options options;
        for (int stalled = request; stalled < request + 50; ++stalled)
            options.stallAt.append(stalled);
        options.hang = hang;
        ServerBase base;
        base.start(m_folders.nativePath(), options,
                   "QUERY TIMEOUT=" + QByteArray::number(TimeoutSeconds) + "\n");

        QElapsedTimer clock;
        clock.start();
        const ProgramRun run = RunProgram(Program, {"purge", base.folder, "--images", "--yes"},
                                          base.environment(), base.root);
        const qint64 elapsed = clock.elapsed();
        QVERIFY2(run.status == 1, qPrintable(run.err + logOf(base)));
        const QString said = u"Le serveur de base de données n'a pas répondu en 3 s."_s;
        QVERIFY2(run.err.count(said) == 1, qPrintable(run.err));
        QVERIFY2(!run.err.contains(u"perdue"_s), qPrintable(run.err));
        // One wait, with the grace the driver is given for its cancel and the
        // program's own start; a second wait would reach twice the timeout.
        QVERIFY2(elapsed >= TimeoutSeconds * 1000 && elapsed < TimeoutSeconds * 2000 - 200,
                 qPrintable(QString::number(elapsed)));
        QCOMPARE(ListTree(base.folder + "/Images"),
                 (QList<QByteArray>{"IMG0.JPG", "IMG1.JPG", "IMG2.JPG", "KEEP.JPG"}));
    }
};

QTEST_GUILESS_MAIN(TestServerStart)
#include "tst_serverstart.moc"
