#include "PurgeTestRig.h"
#include "db/paradox/ParadoxConnection.h"
#include "db/paradox/TableFileRead.h"
#include "fixtures/SecondProcess.h"
#include "fixtures/TmpfsMount.h"
#include "purge/PurgeRun.h"

#include <QTest>
#include <chrono>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// The run's own disposal, with another workstation acting at a given moment:
// before a batch is disposed of, or right before its file of a given index
// is asked about.
class ActingDisposal : public FileDisposal {
public:
    explicit ActingDisposal(const PurgeOptions &options)
        : real(DisposalSettingsOf(options), nullptr, nullptr)
    {
    }
    QList<bool> disposeOf(const QList<Candidate> &files,
                          const StillUnreferenced &stillUnreferenced) override
    {
        if (beforeBatch)
            std::exchange(beforeBatch, {})();
        return real.disposeOf(files, [&](qsizetype index) {
            if (beforeFile && files[index].path().endsWith(beforeFileNamed))
                std::exchange(beforeFile, {})();
            const Confirmation answer = stillUnreferenced(index);
            if (rightBeforeEach)
                rightBeforeEach(files[index].path());
            return answer;
        });
    }
    void keepUnsettled(const QList<Candidate> &files) override { real.keepUnsettled(files); }

    PurgeDisposal real;
    std::function<void()> beforeBatch;
    std::function<void()> beforeFile;
    QByteArray beforeFileNamed;
    // Once the file is judged and confirmed, right before it goes.
    std::function<void(const QByteArray &path)> rightBeforeEach;
};

// Another program changes the file at path: appends to it, or puts another
// file of the same size in its place. True once it has ended.
bool ChangeFromAnotherProcess(const QByteArray &path, const QString &how)
{
    const QString script = how == QLatin1String("append")
                               ? QStringLiteral("printf ' scanned again' >> \"$1\"")
                               : QStringLiteral("cp -p \"$1\" \"$1.new\" && mv \"$1.new\" \"$1\"");
    return QProcess::execute(
               QStringLiteral("/bin/sh"),
               {QStringLiteral("-c"), script, QStringLiteral("sh"), QFile::decodeName(path)}) == 0;
}

} // namespace

// A file goes only on fresh evidence: what another workstation files while
// the walk runs, and a file written during the run, keep files that the
// table read at the start would have let go.
class TestFreshEvidence : public QObject {
    Q_OBJECT

private:
    PerTestFolder m_temp;
    QByteArray m_base;

private Q_SLOTS:
    void init()
    {
        m_temp.renew();
        m_base = m_temp.nativePath() + "/Base/";
    }
    void cleanup()
    {
        ParadoxConnection::setSettleBound(kTableSettleBound);
        m_temp.drop();
    }

    // The images table names IMG0 only; another process files a row naming
    // IMG7 (a bare name or a Windows path) after the walk judged the files:
    // before the batch goes, or right before IMG7 itself goes.
    void rowFiledMeanwhileKeepsItsFile_data()
    {
        QTest::addColumn<bool>("beforeBatch");
        QTest::addColumn<QString>("row");
        QTest::newRow("before the batch, bare name") << true << u"IMG7.JPG"_s;
        QTest::newRow("right before the file, Windows path")
            << false << u"C:\\Base\\Images\\img7.jpg"_s;
    }
    void rowFiledMeanwhileKeepsItsFile()
    {
        QFETCH(bool, beforeBatch);
        QFETCH(QString, row);
        QCOMPARE(WriteDriverBase(Driver::Paradox, m_base, {}, {u"IMG0.JPG"_s}, Images(20)),
                 QString());
        WalkRig rig(Driver::Paradox, m_base);
        ActingDisposal disposal(rig.settings);
        const QString table = QFile::decodeName(m_base + "Images.db");
        const auto file = [&] { QVERIFY(FileRows(table, u"FileName"_s, {u"IMG0.JPG"_s, row})); };
        if (beforeBatch) {
            disposal.beforeBatch = file;
        } else {
            disposal.beforeFile = file;
            disposal.beforeFileNamed = "/IMG7.JPG";
        }
        PurgeWalks walks(rig.table, rig.query, rig.settings, rig.progress, rig.guard, disposal);

        QCOMPARE(walks.PurgeFolderByQuery(m_base + "Images", "*.*", u"Images"_s, u"FileName"_s,
                                          u"images"_s),
                 18);
        QVERIFY(PathExists(m_base + "Images/IMG0.JPG"));
        QVERIFY(PathExists(m_base + "Images/IMG7.JPG"));
        QCOMPARE(ListTree(m_base + "Images").size(), 2);
        QCOMPARE(disposal.real.figures().referencedMeanwhile, 1);
    }

    // A file written while the run goes on stays, and says why.
    void fileWrittenDuringTheRunStays()
    {
        QCOMPARE(WriteDriverBase(Driver::Paradox, m_base, {}, {}, Images(10)), QString());
        WalkRig rig(Driver::Paradox, m_base);
        ActingDisposal disposal(rig.settings);
        QList<JournalEntry> kept;
        disposal.real.onKept = [&](const JournalEntry &entry) { kept.append(entry); };
        disposal.beforeBatch = [&] {
            QVERIFY(WriteTestFile(m_base + "Images/IMG4.JPG", "scanned again"));
        };
        PurgeWalks walks(rig.table, rig.query, rig.settings, rig.progress, rig.guard, disposal);

        QCOMPARE(walks.PurgeFolderByQuery(m_base + "Images", "*.*", u"Images"_s, u"FileName"_s,
                                          u"images"_s),
                 9);
        QCOMPARE(ListTree(m_base + "Images"), Names{"IMG4.JPG"});
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept.first().source, m_base + "Images/IMG4.JPG");
        QCOMPARE(kept.first().destination, "modifié pendant la purge"_ba);
        QCOMPARE(disposal.real.figures().unsettled, 1);
    }

    // Files that another program changes after they were judged, right
    // before they go, stay and say why; the others go.
    void fileChangedRightBeforeItGoesStays_data()
    {
        QTest::addColumn<bool>("move");
        QTest::addColumn<bool>("acrossFileSystems");
        QTest::addColumn<QString>("how");
        QTest::newRow("delete, appended") << false << false << u"append"_s;
        QTest::newRow("delete, replaced") << false << false << u"replace"_s;
        QTest::newRow("move, appended") << true << false << u"append"_s;
        QTest::newRow("move, replaced") << true << false << u"replace"_s;
        QTest::newRow("move across file systems, appended") << true << true << u"append"_s;
    }
    void fileChangedRightBeforeItGoesStays()
    {
        QFETCH(bool, move);
        QFETCH(bool, acrossFileSystems);
        QFETCH(QString, how);
        QCOMPARE(WriteDriverBase(Driver::Paradox, m_base, {}, {u"IMG0.JPG"_s}, Images(14)),
                 QString());
        const QByteArray backup = m_temp.nativePath() + "/Backup";
        QVERIFY(QDir().mkpath(QFile::decodeName(backup)));
        std::unique_ptr<TmpfsMount> mount;
        if (acrossFileSystems) {
            mount = std::make_unique<TmpfsMount>(backup, "4m");
            if (!mount->isMounted())
                QSKIP(mount->error().constData());
        }
        const Names changed = {"/IMG3.JPG", "/IMG5.JPG", "/IMG8.JPG", "/IMG13.JPG"};
        WalkRig rig(Driver::Paradox, m_base, move, backup);
        ActingDisposal disposal(rig.settings);
        QList<JournalEntry> kept;
        disposal.real.onKept = [&](const JournalEntry &entry) { kept.append(entry); };
        disposal.rightBeforeEach = [&](const QByteArray &path) {
            for (const QByteArray &name : changed) {
                if (path.endsWith(name))
                    QVERIFY(ChangeFromAnotherProcess(path, how));
            }
        };
        PurgeWalks walks(rig.table, rig.query, rig.settings, rig.progress, rig.guard, disposal);

        QCOMPARE(walks.PurgeFolderByQuery(m_base + "Images", "*.*", u"Images"_s, u"FileName"_s,
                                          u"images"_s),
                 9);
        QCOMPARE(ListTree(m_base + "Images"),
                 Sorted({"IMG0.JPG", "IMG13.JPG", "IMG3.JPG", "IMG5.JPG", "IMG8.JPG"}));
        if (how == QLatin1String("append"))
            QCOMPARE(ReadTestFile(m_base + "Images/IMG5.JPG"), "Images/IMG5.JPG scanned again");
        QCOMPARE(ListTree(backup + "/Images").size(), move ? 9 : 0);
        QCOMPARE(kept.size(), 4);
        for (const JournalEntry &entry : std::as_const(kept))
            QCOMPARE(entry.destination, "modifié pendant la purge"_ba);
        QCOMPARE(disposal.real.figures().unsettled, 4);
        QCOMPARE(disposal.real.figures().disposed, 9);
    }

    // A table that another workstation keeps rewriting is waited for and,
    // never at rest, stops the run with the truthful message before any file
    // goes.
    void tableNeverAtRestStopsTheRun()
    {
        QCOMPARE(WriteDriverBase(Driver::Paradox, m_base, {u"L1.doc"_s}, {},
                                 {"Letters/L1.doc", "Letters/L2.doc", "Images/IMG1.JPG"}),
                 QString());
        ParadoxConnection::setSettleBound(std::chrono::milliseconds(1500));
        TableWriter writer(u"unsettled"_s, QFile::decodeName(m_base + "Images.db"), true);
        QVERIFY2(writer.isWriting(), qPrintable(writer.errors()));
        WalkRig rig(Driver::Paradox, m_base);
        PurgeChoices all;
        all.letters = all.images = true;
        try {
            RunPurgePhases(all, m_base, rig.walks, rig.progress);
            QFAIL("the run went on over a table that never settled");
        } catch (const EDatabaseError &error) {
            QVERIFY2(error.message().contains(u"en cours de modification par un autre poste"_s),
                     qPrintable(error.message()));
        }
        QVERIFY(PathExists(m_base + "Letters/L2.doc"));
        QVERIFY(PathExists(m_base + "Images/IMG1.JPG"));
        QCOMPARE(rig.progress.steps, 0);
    }

    // A damaged images table stops the run before the letters are touched.
    void damagedTableFoundBeforeAnyFileGoes()
    {
        QCOMPARE(
            WriteDriverBase(Driver::Paradox, m_base, {}, {}, {"Letters/L1.doc", "Images/IMG1.JPG"}),
            QString());
        const QByteArray table = m_base + "Images.db";
        QByteArray bytes = ReadTestFile(table);
        bytes.truncate(bytes.size() - 100);
        QVERIFY(WriteTestFile(table, bytes));
        ParadoxConnection::setSettleBound(std::chrono::milliseconds(200));
        WalkRig rig(Driver::Paradox, m_base);
        PurgeChoices all;
        all.letters = all.images = true;
        QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                                 RunPurgePhases(all, m_base, rig.walks, rig.progress));
        QVERIFY(PathExists(m_base + "Letters/L1.doc"));
        QVERIFY(PathExists(m_base + "Images/IMG1.JPG"));
        QCOMPARE(rig.progress.steps, 0);
    }
};

QTEST_GUILESS_MAIN(TestFreshEvidence)
#include "tst_freshevidence.moc"
