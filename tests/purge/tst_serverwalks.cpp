#include "PurgeTestRig.h"
#include "fixtures/CountingConnection.h"
#include "fixtures/TdsStandIn.h"
#include "purge/PurgeOptions.h"
#include "purge/PurgeRun.h"
#include "purge/journal/JournalReader.h"
#include "purge/journal/JournalWriter.h"
#include "purge/lookup/ReferenceSetLookup.h"

#include <QTest>
#include <QThread>

using namespace Qt::StringLiterals;

namespace {

// The run's own disposal, with another workstation acting right before the
// file of a given index of a batch is asked about.
class ActingDisposal : public FileDisposal {
public:
    explicit ActingDisposal(const PurgeOptions &options)
        : real(DisposalSettingsOf(options), nullptr, nullptr)
    {
    }
    QList<bool> disposeOf(const QList<Candidate> &files,
                          const StillUnreferenced &stillUnreferenced) override
    {
        return real.disposeOf(files, [&](qsizetype index) {
            if (index == actAtIndex && action)
                std::exchange(action, {})();
            return stillUnreferenced(index);
        });
    }
    void keepUnsettled(const QList<Candidate> &files) override { real.keepUnsettled(files); }

    PurgeDisposal real;
    qsizetype actAtIndex = -1;
    std::function<void()> action;
};

Names images(int count)
{
    Names names;
    for (int i = 0; i < count; ++i)
        names.append("Images/IMG" + QByteArray::number(i) + ".JPG");
    return names;
}

} // namespace

// The walks on a SQL Server base, through the real FreeTDS driver to the TDS
// stand-in: each table is read once, candidates are confirmed by asking the
// server about their names, transient errors are asked again, and a table
// that cannot be read in one pass is said to be searched file by file.
class TestServerWalks : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_drivers;
    PerTestFolder m_temp;
    QByteArray m_base;
    std::unique_ptr<TdsStandIn> m_server;

    // Starts the server on a base of these rows, with the files written.
    void startServer(const QStringList &letters, const QStringList &imageRows, const Names &files,
                     const TdsStandIn::Options &options = {})
    {
        QVERIFY(QDir().mkpath(QFile::decodeName(m_base)));
        QVERIFY(MakeTree(m_base, files));
        m_server = std::make_unique<TdsStandIn>(m_temp.path());
        QCOMPARE(TdsStandIn::writeBase(m_server->sqliteFile(), 450, letters, imageRows), QString());
        const QString error = m_server->start(options);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void fileRow(const QString &value)
    {
        QCOMPARE(TdsStandIn::runSqlite(m_server->sqliteFile(),
                                       u"INSERT INTO Images (FileName) VALUES (?)"_s, {value}),
                 QString());
    }

private Q_SLOTS:
    void initTestCase()
    {
        RegisterStandInDrivers(m_drivers);
        const QString error = TdsStandIn::configureFreeTds(m_drivers.path());
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    void init()
    {
        m_temp.renew();
        m_base = m_temp.nativePath() + "/Base/";
    }
    void cleanup()
    {
        m_server.reset();
        m_temp.drop();
    }

    // Another workstation files a row naming IMG7 after the column was read,
    // just before the batch is confirmed: IMG7 stays, and the column is not
    // read again for it.
    void rowFiledBeforeTheConfirmationKeepsItsFile()
    {
        startServer({}, {u"IMG0.JPG"_s}, images(20));
        WalkRig rig(m_server->aliasLines(), m_base);
        CountingConnection &counting = CountingConnection::install(*rig.database);
        ActingProgress progress;
        progress.actAtPump = 20; // the last file examined; the batch is confirmed after it
        progress.action = [&] { fileRow(u"C:\\Base\\Images\\img7.jpg"_s); };
        PurgeWalks walks(rig.table, rig.query, rig.settings, progress, rig.guard, rig.disposal);

        QCOMPARE(walks.PurgeFolderByQuery(m_base + "Images", "*.*", u"Images"_s, u"FileName"_s,
                                          u"images"_s),
                 18);
        QCOMPARE(ListTree(m_base + "Images"), (Names{"IMG0.JPG", "IMG7.JPG"}));
        QCOMPARE(counting.columnReads, 1);
        QCOMPARE(counting.nameQueries, 1);
        QCOMPARE(counting.statements, 0);
    }

    // A batch whose disposal outlasts the freshness of its confirmation is
    // confirmed again before its later files: rows filed in between keep them.
    void slowDisposalIsConfirmedAgain()
    {
        startServer({}, {u"IMG0.JPG"_s}, images(20));
        WalkRig rig(m_server->aliasLines(), m_base);
        CountingConnection &counting = CountingConnection::install(*rig.database);
        ActingDisposal disposal(rig.settings);
        disposal.actAtIndex = 5;
        disposal.action = [&] {
            QThread::msleep(ReferenceSetLookup::kFreshMilliseconds + 100);
            for (int i = 1; i < 20; ++i)
                fileRow(u"D:IMG%1.jpg"_s.arg(i));
        };
        PurgeWalks walks(rig.table, rig.query, rig.settings, rig.progress, rig.guard, disposal);

        QCOMPARE(walks.PurgeFolderByQuery(m_base + "Images", "*.*", u"Images"_s, u"FileName"_s,
                                          u"images"_s),
                 5);
        QCOMPARE(ListTree(m_base + "Images").size(), 15);
        QCOMPARE(disposal.real.figures().referencedMeanwhile, 14);
        QCOMPARE(counting.columnReads, 1);
        QVERIFY(counting.nameQueries >= 2);
    }

    // A server whose answers take longer than the freshness of a
    // confirmation: each answer holds from its arrival, so the batch goes
    // after a few confirmations, not one per file.
    void slowAnswersStillLetTheBatchGo()
    {
        TdsStandIn::Options options;
        options.answerDelayMs = int(ReferenceSetLookup::kFreshMilliseconds) + 100;
        startServer({}, {u"IMG0.JPG"_s}, images(20), options);
        WalkRig rig(m_server->aliasLines(), m_base);
        CountingConnection &counting = CountingConnection::install(*rig.database);

        QCOMPARE(rig.walks.PurgeFolderByQuery(m_base + "Images", "*.*", u"Images"_s, u"FileName"_s,
                                              u"images"_s),
                 19);
        QCOMPARE(ListTree(m_base + "Images"), Names{"IMG0.JPG"});
        QCOMPARE(counting.columnReads, 1);
        QVERIFY2(counting.nameQueries <= 3, qPrintable(QString::number(counting.nameQueries)));
    }

    // A deadlock, or a lost link, on the first reading of the column: asked
    // again (on a new connection for the lost link), the walk reads the set
    // and needs no request per file.
    void failedColumnReadIsRetried_data()
    {
        QTest::addColumn<bool>("dropped");
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("logins");
        // The failed reading, the one that worked, one confirmation; the
        // new connection's login makes two more.
        QTest::newRow("deadlock") << false << 3 << 1;
        QTest::newRow("connection lost") << true << 5 << 2;
    }
    void failedColumnReadIsRetried()
    {
        QFETCH(bool, dropped);
        QFETCH(int, requests);
        QFETCH(int, logins);
        TdsStandIn::Options options;
        // The first request after the login's two.
        (dropped ? options.dropAt : options.errorAt) = {3};
        startServer({}, {u"IMG1.JPG"_s, u"C:\\Docs\\IMG3.JPG"_s}, images(40), options);
        WalkRig rig(m_server->aliasLines(), m_base);
        const int afterLogin = m_server->count();

        QCOMPARE(rig.walks.PurgeFolderByQuery(m_base + "Images", "*.*", u"Images"_s, u"FileName"_s,
                                              u"images"_s),
                 38);
        QCOMPARE(ListTree(m_base + "Images"), (Names{"IMG1.JPG", "IMG3.JPG"}));
        QCOMPARE(m_server->count() - afterLogin, requests);
        QCOMPARE(m_server->count(u"logins"_s), logins);
        QVERIFY(!rig.progress.statuses.join(u'\n').contains(u"un par un"_s));
    }

    // A column refused for good: the walk asks about each file, says so on
    // the status line and in the journal, and disposes of the same files.
    void unreadableColumnIsSaid()
    {
        TdsStandIn::Options options;
        options.errorAt = {3};
        options.errorNumber = 229;
        options.errorMessage = u"The SELECT permission was denied on the object 'Images'."_s;
        startServer({}, {u"IMG1.JPG"_s}, images(6), options);
        WalkRig rig(m_server->aliasLines(), m_base);
        CountingConnection &counting = CountingConnection::install(*rig.database);
        const QByteArray journalPath = m_temp.nativePath() + "/journal.csv";
        JournalWriter journal({journalPath});
        PurgeDisposal disposal(DisposalSettingsOf(rig.settings), &journal, nullptr);
        PurgeWalks walks(rig.table, rig.query, rig.settings, rig.progress, rig.guard, disposal);

        QCOMPARE(walks.PurgeFolderByQuery(m_base + "Images", "*.*", u"Images"_s, u"FileName"_s,
                                          u"images"_s),
                 5);
        QCOMPARE(ListTree(m_base + "Images"), Names{"IMG1.JPG"});
        QCOMPARE(counting.columnReads, 1);
        QVERIFY(counting.statements >= 6);
        const QString said = u"La table \u00ab\u00a0Images\u00a0\u00bb n'a pas pu être lue en "
                             u"une fois\u00a0; chaque fichier y est cherché un par un, ce qui "
                             u"est lent."_s;
        QVERIFY2(rig.progress.statuses.contains(said),
                 qPrintable(rig.progress.statuses.join(u'\n')));
        const QList<JournalEntry> entries = ReadJournal(journal.writtenPaths().value(0));
        // The note, then an intention and an outcome for each file.
        QCOMPARE(entries.size(), 11);
        QCOMPARE(entries.first().action, JournalAction::Noted);
        QCOMPARE(entries.first().source, m_base + "Images");
        QCOMPARE(QString::fromUtf8(entries.first().destination), said);
    }

    // A whole run: the letters table and the images table are each read
    // once; the documents phase uses the images set.
    void eachTableReadOncePerRun()
    {
        Names files = {"Letters/L1.doc", "Letters/L2.doc", "Images/IMG1.JPG",  "Images/IMG2.JPG",
                       "Docs/DOC1.PDF",  "Docs/DOC2.PDF",  "Imports/IMP1.TIF", "Imports/IMP2.TIF"};
        startServer({u"L1.doc"_s},
                    {u"IMG1.JPG"_s, u"C:\\Docs\\DOC1.PDF"_s, u"\\\\srv\\Imports\\IMP1.TIF"_s},
                    files);
        WalkRig rig(m_server->aliasLines(), m_base);
        CountingConnection &counting = CountingConnection::install(*rig.database);
        PurgeChoices all;
        all.letters = all.images = all.docs = true;

        QCOMPARE(RunPurgePhases(all, m_base, rig.walks, rig.progress), 4);
        QCOMPARE(ListTree(m_base),
                 (Names{"Docs/", "Docs/DOC1.PDF", "Images/", "Images/IMG1.JPG", "Imports/",
                        "Imports/IMP1.TIF", "Letters/", "Letters/L1.doc"}));
        QCOMPARE(counting.columnReads, 2);
        QCOMPARE(counting.statements, 0);
    }
};

QTEST_GUILESS_MAIN(TestServerWalks)
#include "tst_serverwalks.moc"
