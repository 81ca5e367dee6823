/*
 * Drives RunPurgePhases against small Paradox bases written afresh on disk, and checks both what
 * the recording progress object heard and which files are left. A test row turns three booleans
 * into PurgeChoices, WalkRig supplies the walks and the progress over the base, and the returned
 * total is compared with the expected number of disposed files. Event order matters as much as the
 * counts: counting comes before any status, and a table that cannot be read must stop the run
 * before a file is touched. The closing French sentence is checked apart, from mode, total and
 * folder alone.
 */
#include "PurgeTestRig.h"
#include "purge/OutcomeText.h"
#include "purge/PurgeRun.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// phases() compares whole lists of these texts, so they must match character for character,
// trailing space included.
const QString kLettersStatus = u"Suppression des courriers. Veuillez patienter... "_s;
const QString kImagesStatus = u"Suppression des images. Veuillez patienter... "_s;
const QString kDocsStatus = u"Suppression des documents externes. Veuillez patienter... "_s;

PurgeChoices choicesOf(bool letters, bool images, bool docs)
{
    // The fields are set by name, so the argument order letters, images, docs does not depend on
    // how PurgeChoices lays them out.
    PurgeChoices choices;
    choices.letters = letters;
    choices.images = images;
    choices.docs = docs;
    return choices;
}

// Index of the first event that starts with prefix, or the number of events.
qsizetype firstEvent(const QStringList &events, const QString &prefix)
{
    // Only the start of an event is compared, so text after its kind is ignored. Without a match
    // find_if yields cend and the difference equals events.size().
    const auto found = std::find_if(events.cbegin(), events.cend(),
                                    [&](const QString &event) { return event.startsWith(prefix); });
    return found - events.cbegin();
}

} // namespace

// The counting and the phases of a run, on real Paradox bases.
class TestPurgeRun : public QObject {
    Q_OBJECT

private:
    // Renewed in init() and dropped in cleanup(), which Qt Test runs around each data row, so
    // files removed by one row cannot affect the next.
    PerTestFolder m_temp;
    // Ends with a slash because the tests append relative names straight to it; m_backup has none,
    // so paths below it start with one.
    QByteArray m_base;
    QByteArray m_backup;

private Q_SLOTS:
    void init()
    {
        m_temp.renew();
        m_base = m_temp.nativePath() + "/Base/";
        m_backup = m_temp.nativePath() + "/Save";
    }
    void cleanup() { m_temp.drop(); }

    void phases_data()
    {
        QTest::addColumn<bool>("letters");
        QTest::addColumn<bool>("images");
        QTest::addColumn<bool>("docs");
        QTest::addColumn<QList<int>>("raises");
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("steps");
        QTest::addColumn<Names>("gone");

        // The demo base: 12 letters counted (the folder Lot twice), 10 looked
        // up; 5 images counted with the one in Images/Old, 4 examined; Docs 2
        // and Imports 3, all examined.
        const Names letters = {"Letters/L101.doc", "Letters/Lot/L1.doc", "Letters/Lot/L2.doc",
                               "Letters/2005/L10.doc"};
        const Names images = {"Images/IMG3.JPG", "Images/IMG4.JPG"};
        const Names docs = {"Docs/DOC2.PDF", "Imports/SCAN2.TIF"};

        QTest::newRow("letters") << true << false << false << QList<int>{12}
                                 << QStringList{kLettersStatus} << 4 << 10 << letters;
        QTest::newRow("images") << false << true << false << QList<int>{5}
                                << QStringList{kImagesStatus} << 2 << 4 << images;
        // Docs and Imports are counted separately but share one status text, so there are two
        // raises and one status.
        QTest::newRow("imported documents") << false << false << true << QList<int>{2, 3}
                                            << QStringList{kDocsStatus} << 2 << 5 << docs;
        // Results add up across the chosen phases: 4 + 2 = 6 files gone and 10 + 5 = 15 steps,
        // with no raise of 5 because images are not chosen.
        QTest::newRow("letters and documents")
            << true << false << true << QList<int>{12, 2, 3}
            << QStringList{kLettersStatus, kDocsStatus} << 6 << 15 << letters + docs;
        // The totals are 4 + 2 + 2 = 8 and the steps 10 + 4 + 5 = 19, while the raises sum to 22:
        // counted files and steps are not expected to agree.
        QTest::newRow("all") << true << true << true << QList<int>{12, 5, 2, 3}
                             << QStringList{kLettersStatus, kImagesStatus, kDocsStatus} << 8 << 19
                             << letters + images + docs;
    }

    void phases()
    {
        QFETCH(bool, letters);
        QFETCH(bool, images);
        QFETCH(bool, docs);
        QFETCH(QList<int>, raises);
        QFETCH(QStringList, statuses);
        QFETCH(int, total);
        QFETCH(int, steps);
        QFETCH(Names, gone);

        // WriteDemoBase reports a failure as text, so a broken fixture ends the test here and not
        // later as a wrong count.
        QCOMPARE(WriteDemoBase(m_base), QString());
        WalkRig rig(Driver::Paradox, m_base);
        QCOMPARE(RunPurgePhases(choicesOf(letters, images, docs), m_base, rig.walks, rig.progress),
                 total);

        QCOMPARE(rig.progress.raises, raises);
        QCOMPARE(rig.progress.statuses, statuses);
        QCOMPARE(rig.progress.steps, steps);
        QVERIFY(rig.progress.eachStepPumped());
        // The whole count comes first, without a pump; each status text is then pumped at once.
        const QStringList &events = rig.progress.events;
        const qsizetype firstStatus = firstEvent(events, u"status"_s);
        QCOMPARE(firstEvent(events, u"maximum"_s), 0);
        // For the row "all" the first status must be event 4, after four raises; a pump between
        // them would push it to 5.
        QCOMPARE(firstStatus, raises.size());
        for (qsizetype i = 0; i < events.size(); ++i) {
            // value() returns an empty string past the end, so a status that is the last event
            // fails the comparison, where at() would assert.
            if (events.at(i).startsWith(u"status"_s))
                QCOMPARE(events.value(i + 1), u"pump"_s);
        }

        // Works both ways: a listed file must be gone and an unlisted one must still exist, so a
        // purge that takes too much fails as well.
        for (const QByteArray &file : DemoBaseSpec().files)
            QCOMPARE(PathExists(m_base + file), !gone.contains(file));
        QVERIFY(!PathExists(m_backup));
    }

    void moveModeReproducesTheTree()
    {
        // L100.doc and IMG1.JPG have rows and stay. The other four files, one under each top
        // folder, make the expected total of 4.
        QCOMPARE(WriteDriverBase(Driver::Paradox, m_base, {u"L100.doc"_s}, {u"IMG1.JPG"_s},
                                 {"Letters/L100.doc", "Letters/2005/03/L9.doc", "Images/IMG1.JPG",
                                  "Images/IMG2.JPG", "Docs/DOC1.PDF", "Imports/SCAN1.TIF"}),
                 QString());
        // The array is uninitialized until generate fills it. The fixed seed gives the same 70000
        // bytes on each run, more than 64 KiB of arbitrary values, so a copy cut short or treated
        // as text would differ.
        QByteArray letter(70000, Qt::Uninitialized);
        QRandomGenerator generator(2005);
        std::generate(letter.begin(), letter.end(), [&] { return char(generator.bounded(256)); });
        QVERIFY(WriteTestFile(m_base + "Letters/2005/03/L9.doc", letter));

        WalkRig rig(Driver::Paradox, m_base, true, m_backup);
        QCOMPARE(RunPurgePhases(choicesOf(true, true, true), m_base, rig.walks, rig.progress), 4);
        // ListTree marks folders with a trailing slash. The backup repeats only the paths of what
        // moved, so L100.doc and IMG1.JPG are absent from it.
        QCOMPARE(ListTree(m_backup),
                 (Names{"Docs/", "Docs/DOC1.PDF", "Images/", "Images/IMG2.JPG", "Imports/",
                        "Imports/SCAN1.TIF", "Letters/", "Letters/2005/", "Letters/2005/03/",
                        "Letters/2005/03/L9.doc"}));
        QCOMPARE(ReadTestFile(m_backup + "/Letters/2005/03/L9.doc"), letter);
        QCOMPARE(ReadTestFile(m_backup + "/Imports/SCAN1.TIF"), "Imports/SCAN1.TIF");
        // Emptied folders stay in the base: 2005/03/ is still there although its only file has
        // moved.
        QCOMPARE(ListTree(m_base + "Letters"), (Names{"2005/", "2005/03/", "L100.doc"}));
        QCOMPARE(ListTree(m_base + "Images"), Names{"IMG1.JPG"});
    }

    // Every table the run needs is read before the first file goes: a missing
    // images table stops the run before the letters are touched.
    void missingImagesTable()
    {
        QCOMPARE(WriteDemoBase(m_base), QString());
        QVERIFY(QFile::remove(QFile::decodeName(m_base + "Images.db")));
        WalkRig rig(Driver::Paradox, m_base);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, RunPurgePhases(choicesOf(true, true, true), m_base,
                                                                rig.walks, rig.progress));
        // All four folders were counted, yet no status or step followed, which places the failing
        // table read between the count and the first phase.
        QCOMPARE(rig.progress.raises, (QList<int>{12, 5, 2, 3}));
        QCOMPARE(rig.progress.statuses, QStringList());
        QCOMPARE(rig.progress.steps, 0);
        for (const QByteArray &file : DemoBaseSpec().files)
            QVERIFY2(PathExists(m_base + file), file.constData());
    }

    void outcomeText_data()
    {
        QTest::addColumn<bool>("move");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("text");
        // Zero, one and several take different sentences, and zero names no folder. The 1234 rows
        // show that the number carries no thousands separator.
        QTest::newRow("moved 0") << true << 0
                                 << u"Le programme n'a déplacé aucun fichier de votre base de "
                                    u"données."_s;
        QTest::newRow("moved 1") << true << 1
                                 << u"Le programme a déplacé un fichier de votre base de données "
                                    u"vers le dossier \"/home/admin/Ostrivanel.SAV/\"."_s;
        QTest::newRow("moved 12") << true << 12
                                  << u"Le programme a déplacé 12 fichiers de votre base de "
                                     u"données vers le dossier \"/home/admin/Ostrivanel.SAV/\"."_s;
        QTest::newRow("moved 1234")
            << true << 1234
            << u"Le programme a déplacé 1234 fichiers de votre base de données vers le dossier "
               u"\"/home/admin/Ostrivanel.SAV/\"."_s;
        // The delete sentences leave the folder out, although outcomeText() passes one in both
        // modes.
        QTest::newRow("deleted 0")
            << false << 0 << u"Le programme n'a supprimé aucun fichier de votre base de données."_s;
        QTest::newRow("deleted 1")
            << false << 1 << u"Le programme a supprimé un fichier de votre base de données."_s;
        QTest::newRow("deleted 12")
            << false << 12 << u"Le programme a supprimé 12 fichiers de votre base de données."_s;
        QTest::newRow("deleted 1234")
            << false << 1234
            << u"Le programme a supprimé 1234 fichiers de votre base de données."_s;
    }

    void outcomeText()
    {
        QFETCH(bool, move);
        QFETCH(int, total);
        QFETCH(QString, text);
        QCOMPARE(PurgeOutcomeText(move, total, u"/home/admin/Ostrivanel.SAV/"_s), text);
    }
};

// A main without a GUI is enough here. The .moc include after it is needed because the Q_OBJECT
// class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestPurgeRun)
#include "tst_purgerun.moc"
