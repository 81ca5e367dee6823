/*
 * Runs a whole purge on a demo base and checks which questions it asks, in which order, and what a
 * refusal or an error leaves behind. RecordingQuestions stands in for the front end: a test sets
 * its answers, passes it to PurgeRun with a request and the rig's table, query and progress, and
 * compares the questions recorded with the PurgeOutcome returned. The state folder is redirected
 * below the test's own folder before each run, so a journal can be found there or shown to be
 * absent.
 */
#include "PurgeTestRig.h"
#include "common/FileDescriptor.h"
#include "fixtures/SecondProcess.h"
#include "purge/PurgeQuestions.h"
#include "purge/PurgeRun.h"
#include "purge/journal/JournalSettledMark.h"

#include <QTest>
#include <fcntl.h>

using namespace Qt::StringLiterals;

namespace {

// Answers as told and keeps, in order, the questions asked.
class RecordingQuestions : public PurgeQuestions {
public:
    bool proceedDespiteBaseInUse(const QList<QByteArray> &heldFiles) override
    {
        asked.append(u"base in use"_s);
        held = heldFiles;
        return baseInUse;
    }
    bool confirmRun(const PurgeOptions &) override
    {
        asked.append(u"confirmation"_s);
        return confirmation;
    }
    bool readyToRun() override
    {
        asked.append(u"ready"_s);
        return ready;
    }
    bool confirmMassDisposal(const MassDisposal &) override
    {
        // Answers yes like the defaults, but is still recorded: a brake raised where no row
        // expects one would lengthen asked and fail the comparison.
        asked.append(u"brake"_s);
        return true;
    }

    // Every answer defaults to yes, so a test sets only the ones it wants refused, and
    // errorInsideTheOutcome passes all gates without setting any.
    bool baseInUse = true;
    bool confirmation = true;
    bool ready = true;
    QStringList asked;
    QList<QByteArray> held;
};

} // namespace

// The two enums are used as test data columns, and addColumn and QFETCH need them known to the
// meta-type system.
Q_DECLARE_METATYPE(PurgeEnd)
Q_DECLARE_METATYPE(PurgeGate)

// A run's gates, asked in one order whatever the front end: the checks of the
// choices, another workstation in the base, the confirmation, the front end
// ready; the first No ends the run with nothing touched and nothing shown.
class TestPurgeGates : public QObject {
    Q_OBJECT

private:
    PerTestFolder m_temp;
    QByteArray m_base;

private Q_SLOTS:
    void init()
    {
        m_temp.renew();
        m_base = m_temp.nativePath() + "/Base/";
        // The journal goes below the test's folder.
        qputenv("XDG_STATE_HOME", m_temp.nativePath() + "/state");
    }
    void cleanup() { m_temp.drop(); }

    void order_data()
    {
        QTest::addColumn<bool>("validChoices");
        QTest::addColumn<bool>("held");
        QTest::addColumn<bool>("dryRun");
        QTest::addColumn<bool>("baseInUse");
        QTest::addColumn<bool>("confirmation");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<PurgeEnd>("end");
        QTest::addColumn<PurgeGate>("refusedAt");

        // The rows cut their expectations from this list: mid(0, 2) is the first two questions,
        // and mid(1, 1) the confirmation alone, for a base that nobody holds.
        const QStringList all = {u"base in use"_s, u"confirmation"_s, u"ready"_s};
        QTest::newRow("choices refused before any question")
            << false << true << false << true << true << true << QStringList() << PurgeEnd::Refused
            << PurgeGate::Checks;
        QTest::newRow("no to the base in use: no confirmation asked")
            << true << true << false << false << true << true << QStringList{all.first()}
            << PurgeEnd::Refused << PurgeGate::BaseInUse;
        QTest::newRow("base in use, then no to the confirmation")
            << true << true << false << true << false << true << all.mid(0, 2) << PurgeEnd::Refused
            << PurgeGate::Confirmation;
        QTest::newRow("base free: the confirmation alone")
            << true << false << false << true << false << true << all.mid(1, 1) << PurgeEnd::Refused
            << PurgeGate::Confirmation;
        QTest::newRow("front end not ready") << true << true << false << true << true << false
                                             << all << PurgeEnd::Refused << PurgeGate::Ready;
        QTest::newRow("every answer yes") << true << true << false << true << true << true << all
                                          << PurgeEnd::Done << PurgeGate::None;
        QTest::newRow("a dry run is not confirmed")
            << true << true << true << true << false << true
            << QStringList{u"base in use"_s, u"ready"_s} << PurgeEnd::Done << PurgeGate::None;
    }

    void order()
    {
        QFETCH(bool, validChoices);
        QFETCH(bool, held);
        QFETCH(bool, dryRun);
        QFETCH(bool, baseInUse);
        QFETCH(bool, confirmation);
        QFETCH(bool, ready);
        QFETCH(QStringList, asked);
        QFETCH(PurgeEnd, end);
        QFETCH(PurgeGate, refusedAt);

        QCOMPARE(WriteDemoBase(m_base), QString());
        // The lock file is written in every row and only its locking varies. The row with a free
        // base thus shows that the file's presence alone does not count as use.
        const QByteArray lock = m_base + "PARADOX.LCK";
        QVERIFY(WriteTestFile(lock, "lock"));
        std::unique_ptr<LockHolder> holder;
        // The holder lives until the end of the function, so the lock lasts through the whole run.
        // isReady() is checked first, as a run started before the lock was taken would find the
        // base free.
        if (held) {
            holder = std::make_unique<LockHolder>(u"ofd"_s, QFile::decodeName(lock));
            QVERIFY2(holder->isReady(), qPrintable(holder->errors()));
        }
        WalkRig rig(Driver::Paradox, m_base);
        RecordingQuestions questions;
        questions.baseInUse = baseInUse;
        questions.confirmation = confirmation;
        questions.ready = ready;
        PurgeRequest request;
        request.options.choices.images = true;
        request.options.baseFolder = m_base;
        // Moving without a backup folder fails its check.
        request.options.move = !validChoices;
        request.dryRun = dryRun;
        request.programFolder = m_temp.nativePath() + "/program/";
        // Taken after the lock file is written and before the run, so a refused run can be held to
        // leaving exactly this listing.
        const Names before = ListTree(m_base);

        const PurgeOutcome outcome =
            PurgeRun(request, rig.table, rig.query, rig.progress, questions).run();

        QCOMPARE(questions.asked, asked);
        if (asked.contains(u"base in use"_s))
            QCOMPARE(questions.held, Names{lock});
        QCOMPARE(outcome.end, end);
        QCOMPARE(outcome.refusedAt, refusedAt);
        QCOMPARE(outcome.check, validChoices ? PurgeCheck::Passed : PurgeCheck::NoBackupFolder);
        // A dry run also ends as Done, but it must leave IMG3.JPG in place; only the end and the
        // dry-run flag together tell whether files were to go.
        const bool purged = end == PurgeEnd::Done && !dryRun;
        QCOMPARE(PathExists(m_base + "Images/IMG3.JPG"), !purged);
        if (purged) {
            // Its journal says it is settled: the next run need not read it.
            QCOMPARE(outcome.journalPaths.size(), 1);
            const FileDescriptor journal(
                ::open(outcome.journalPaths.first().constData(), O_RDONLY | O_CLOEXEC));
            QVERIFY(JournalMarkedSettled(journal.get()));
        }
        // The total counts what was found, not what was removed: a dry run reports 2 as well,
        // while a refusal ends before counting and reports 0.
        QCOMPARE(outcome.total, end == PurgeEnd::Done ? 2 : 0);
        if (end == PurgeEnd::Refused) {
            // Nothing shown and nothing written, not even a journal.
            QCOMPARE(rig.progress.events, QStringList());
            QCOMPARE(ListTree(m_base), before);
            QVERIFY(!PathExists(m_temp.nativePath() + "/state"));
        } else {
            // Only the first two events are compared: the reset and the counting status must open
            // the display, and what follows is left free.
            QCOMPARE(
                rig.progress.events.mid(0, 2),
                (QStringList{u"reset"_s, u"status "_s + PhaseStatusText(PurgePhase::Counting)}));
        }
    }

    // An error ends the run inside its outcome: the engine's message, the
    // error itself to raise again, and nothing disposed of.
    void errorInsideTheOutcome()
    {
        QCOMPARE(WriteDemoBase(m_base), QString());
        // With the table file gone the database raises a real error during the run, after the
        // gates have been passed.
        QVERIFY(QFile::remove(QFile::decodeName(m_base + "Images.db")));
        WalkRig rig(Driver::Paradox, m_base);
        RecordingQuestions questions;
        PurgeRequest request;
        request.options.choices.letters = request.options.choices.images = true;
        request.options.baseFolder = m_base;
        request.programFolder = m_temp.nativePath() + "/program/";

        const PurgeOutcome outcome =
            PurgeRun(request, rig.table, rig.query, rig.progress, questions).run();

        QCOMPARE(outcome.end, PurgeEnd::Failed);
        QCOMPARE(outcome.total, 0);
        // Has to come before the rethrow, as rethrowing a null exception pointer is undefined.
        QVERIFY(outcome.failure);
        QString raised;
        try {
            std::rethrow_exception(outcome.failure);
        } catch (const EDatabaseError &error) {
            // Only EDatabaseError is caught, so this also checks that the exception kept its type
            // on the way through the outcome; another type would escape and fail the test.
            raised = error.message();
        }
        QVERIFY(!raised.isEmpty());
        QCOMPARE(outcome.error, raised);
        // Letters and images are both chosen, so files of either kind could have been disposed of.
        // The loop checks that all of them are still there, even if one of the two could have been
        // processed before the error.
        for (const QByteArray &file : DemoBaseSpec().files)
            QVERIFY2(PathExists(m_base + file), file.constData());
    }
};

QTEST_GUILESS_MAIN(TestPurgeGates)
#include "tst_purgegates.moc"
