/*
 * Checks when a walk must ask before disposing of files, how the question is worded, and what the
 * answer changes. The first tests call the threshold and the question text directly, with plain
 * figures. The later ones run whole walks over generated bases, where the rig's guard records each
 * question and gives a preset answer. A walk first counts what would go, then asks if the count
 * calls for it, and only then moves the gauge and disposes of files. The last test runs that count
 * alone through the forecast methods.
 */
#include "PurgeTestRig.h"
#include "purge/MassDisposalBrake.h"
#include "purge/OutcomeText.h"
#include "purge/PurgeRun.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Keeps every disposal and its outcome, and lets a run's own disposal do it.
class RecordingDisposal : public FileDisposal {
public:
    // Builds a disposal of its own from the same options as the walk, so recording does not change
    // how files are deleted or moved.
    explicit RecordingDisposal(const PurgeOptions &options)
        : m_real(DisposalSettingsOf(options), nullptr, nullptr)
    {
    }
    QList<bool> disposeOf(const QList<Candidate> &files,
                          const StillUnreferenced &stillUnreferenced) override
    {
        // The real disposal runs first because its outcome is part of what is recorded. It gives
        // one answer per candidate in the same order, so files[i] and gone[i] belong together.
        const QList<bool> gone = m_real.disposeOf(files, stillUnreferenced);
        for (qsizetype i = 0; i < files.size(); ++i)
            disposals.append({files[i].path(), gone[i]});
        return gone;
    }

    QList<std::pair<QByteArray, bool>> disposals;

private:
    PurgeDisposal m_real;
};

// Turns file names into record values. Latin-1 is enough because the names passed in are generated
// from plain ASCII prefixes, digits and extensions.
QStringList rowsOf(const Names &names)
{
    QStringList rows;
    for (const QByteArray &name : names)
        rows.append(QString::fromLatin1(name));
    return rows;
}

// Chooses the walk for a data row: Letters runs PurgeFolderByTable on the Letters folder, Images
// runs PurgeFolderByQuery on the Images folder.
enum class Walk { Images, Letters };

} // namespace

// The brake on mass disposal: a walk that would dispose of most of what it
// examines asks first, and goes on only on Yes.
class TestMassDisposal : public QObject {
    Q_OBJECT

private:
    // Lives as long as the test object, unlike m_temp, because the drivers are registered in it
    // once and serve all the ODBC rows.
    QTemporaryDir m_odbcFolder;
    PerTestFolder m_temp;
    QByteArray m_base;
    QByteArray m_backup;

private Q_SLOTS:
    void initTestCase() { RegisterStandInDrivers(m_odbcFolder); }
    void init()
    {
        m_temp.renew();
        m_base = m_temp.nativePath() + "/Base/";
        m_backup = m_temp.nativePath() + "/Save";
    }
    void cleanup() { m_temp.drop(); }

    // Two conditions must hold together: at least 200 unreferenced files, and strictly more than
    // half of those examined. So 199 of 199 does not ask although everything would go, and 200 of
    // 400 does not because it is exactly half, while 200 of 399 does since twice 200 is 400.
    void threshold_data()
    {
        QTest::addColumn<int>("unreferenced");
        QTest::addColumn<int>("examined");
        QTest::addColumn<bool>("asks");
        QTest::newRow("300 of 300") << 300 << 300 << true;
        QTest::newRow("200 of 200") << 200 << 200 << true;
        QTest::newRow("199 of 199") << 199 << 199 << false;
        QTest::newRow("200 of 400, exactly half") << 200 << 400 << false;
        QTest::newRow("200 of 399") << 200 << 399 << true;
        QTest::newRow("201 of 401") << 201 << 401 << true;
        QTest::newRow("5000 of 10000, exactly half") << 5000 << 10000 << false;
        QTest::newRow("5001 of 10000") << 5001 << 10000 << true;
        QTest::newRow("nothing") << 0 << 0 << false;
    }

    void threshold()
    {
        QFETCH(int, unreferenced);
        QFETCH(int, examined);
        QFETCH(bool, asks);
        QCOMPARE(MassDisposalNeedsConfirming(unreferenced, examined), asks);
    }

    // The no-break spaces are part of the expected text, so a plain space in their place fails the
    // comparison. Deleting and moving differ only in the verb, supprimer or déplacer.
    void question_data()
    {
        QTest::addColumn<bool>("move");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("unreferenced");
        QTest::addColumn<int>("examined");
        QTest::newRow("delete") << false
                                << u"Attention\u00A0! 300 des 300 fichiers du dossier «\u00A0/srv/"
                                   u"Hôpital/Images\u00A0» ne sont référencés par aucune fiche. "
                                   u"Voulez-vous vraiment les supprimer\u00A0?"_s
                                << 300 << 300;
        QTest::newRow("move") << true
                              << u"Attention\u00A0! 300 des 300 fichiers du dossier «\u00A0/srv/"
                                 u"Hôpital/Images\u00A0» ne sont référencés par aucune fiche. "
                                 u"Voulez-vous vraiment les déplacer\u00A0?"_s
                              << 300 << 300;
        // Figures grouped by thousands, as French writes them.
        QTest::newRow("thousands")
            << false
            << u"Attention\u00A0! 12\u202F360 des 20\u202F400 fichiers du dossier «\u00A0/srv/"
               u"Hôpital/Images\u00A0» ne sont référencés par aucune fiche. Voulez-vous vraiment "
               u"les supprimer\u00A0?"_s
            << 12360 << 20400;
    }

    void question()
    {
        QFETCH(bool, move);
        QFETCH(QString, text);
        QFETCH(int, unreferenced);
        QFETCH(int, examined);
        // The folder is passed as encoded bytes, the form in which the walks hold paths, so the
        // question has to decode it for the accent in Hôpital to come out right.
        QCOMPARE(MassDisposalQuestion(
                     {QFile::encodeName(u"/srv/Hôpital/Images"_s), unreferenced, examined, move}),
                 text);
    }

    // Rows that expect no question still set the answer to No. If the walk asked by mistake, the
    // files would stay and the total would be wrong as well.
    void walkAsksBeforeMostFilesGo_data()
    {
        QTest::addColumn<Driver>("driver");
        QTest::addColumn<Walk>("walk");
        QTest::addColumn<int>("unreferenced");
        QTest::addColumn<int>("referenced");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("asks");
        for (const Driver driver : {Driver::Paradox, Driver::Odbc}) {
            const char *name = DriverName(driver);
            QTest::addRow("%s, images, 300 of 300, No", name)
                << driver << Walk::Images << 300 << 0 << false << true;
            QTest::addRow("%s, images, 300 of 300, Yes", name)
                << driver << Walk::Images << 300 << 0 << true << true;
            QTest::addRow("%s, images, 199 of 199", name)
                << driver << Walk::Images << 199 << 0 << false << false;
            QTest::addRow("%s, images, 200 of 400", name)
                << driver << Walk::Images << 200 << 200 << false << false;
            QTest::addRow("%s, images, 201 of 400, No", name)
                << driver << Walk::Images << 201 << 199 << false << true;
            QTest::addRow("%s, letters, 300 of 300, No", name)
                << driver << Walk::Letters << 300 << 0 << false << true;
            QTest::addRow("%s, letters, 250 of 500", name)
                << driver << Walk::Letters << 250 << 250 << false << false;
        }
    }

    // The count takes no gauge step and no pump; No leaves every file, Yes
    // lets the walk go on as if nothing had been asked.
    void walkAsksBeforeMostFilesGo()
    {
        QFETCH(Driver, driver);
        QFETCH(Walk, walk);
        QFETCH(int, unreferenced);
        QFETCH(int, referenced);
        QFETCH(bool, answer);
        QFETCH(bool, asks);
        const bool letters = walk == Walk::Letters;
        const QByteArray folder = letters ? "Letters" : "Images";
        // Letters: half of each kind in the subfolder Lot, which the walk
        // enters twice and the count once.
        Names files;
        // Unreferenced files are numbered from 0 and referenced ones from 10000. With at most 300
        // unreferenced files the two ranges cannot meet, so a name alone tells which kind a file
        // is.
        const Names gone = Numbered(letters ? "L" : "IMG", 0, unreferenced, ".doc");
        const Names kept = Numbered(letters ? "L" : "IMG", 10000, referenced, ".doc");
        for (const Names *names : {&gone, &kept}) {
            // For letters, files at odd positions go to Lot and the others stay in the folder
            // itself. Images all lie directly in their folder.
            for (qsizetype i = 0; i < names->size(); ++i)
                files.append(folder + (letters && i % 2 ? "/Lot/" : "/") + names->at(i));
        }
        // Only the kept names become records, in the Letters table or the Images table according
        // to the walk. The other table gets no rows.
        QCOMPARE(WriteDriverBase(driver, m_base, letters ? rowsOf(kept) : QStringList(),
                                 letters ? QStringList() : rowsOf(kept), files),
                 QString());

        WalkRig rig(driver, m_base, true, m_backup);
        rig.guard.answer = answer;
        // The marker text shows whether the callback ran. When the guard is asked, it is replaced
        // by the gauge events so far, which must then be an empty list, so a callback that never
        // ran cannot pass for one.
        QStringList eventsWhenAsked{u"not asked"_s};
        rig.guard.whenAsked = [&] { eventsWhenAsked = rig.progress.events; };
        const int total = letters
                              ? rig.walks.PurgeFolderByTable(m_base + folder, "L*.*", u"Letters"_s,
                                                             u"FileName"_s, u"courriers"_s)
                              : rig.walks.PurgeFolderByQuery(m_base + folder, "*.*", u"Images"_s,
                                                             u"FileName"_s, u"images"_s);

        QCOMPARE(rig.guard.asked.size(), asks ? 1 : 0);
        if (asks) {
            const MassDisposal &asked = rig.guard.asked.first();
            QCOMPARE(asked.folder, m_base + folder);
            QCOMPARE(asked.unreferenced, unreferenced);
            // Files in Lot must be counted once here. With 300 letters, 150 of them in Lot,
            // counting both passes would give 450 instead of 300.
            QCOMPARE(asked.examined, unreferenced + referenced);
            QVERIFY(asked.move);
            QCOMPARE(eventsWhenAsked, QStringList());
        }
        const bool goes = !asks || answer;
        QCOMPARE(total, goes ? unreferenced : 0);
        const Names backup = ListTree(m_backup);
        // Entries ending with a slash are folders made for the move, and must not be counted as
        // moved files.
        QCOMPARE(std::count_if(backup.cbegin(), backup.cend(),
                               [](const QByteArray &entry) { return !entry.endsWith('/'); }),
                 goes ? unreferenced : 0);
        for (const QByteArray &file : files) {
            // The list of unreferenced names has no folders, so the part after the last slash is
            // compared.
            const bool unreferencedFile = gone.contains(file.mid(file.lastIndexOf('/') + 1));
            QCOMPARE(PathExists(m_base + file), !(goes && unreferencedFile));
        }
        if (goes) {
            // The letters of Lot stay in it and are looked up again.
            const int lotKept = letters ? int(kept.size()) / 2 : 0;
            // With 250 letters of each kind, 125 kept ones lie in Lot, which gives 250 + 250 + 125
            // = 625 steps. The unreferenced letters of Lot add nothing on the second pass because
            // the first has already moved them.
            QCOMPARE(rig.progress.steps, unreferenced + referenced + lotKept);
        } else {
            // The question comes before the first step, so a refused walk leaves the gauge where
            // it was.
            QCOMPARE(rig.progress.steps, 0);
        }
        QVERIFY(rig.progress.eachStepPumped());
    }

    // No ends the images walk with nothing disposed of; the documents phase
    // runs as usual and the total counts only its files.
    void noGoesOnToTheNextPhase()
    {
        // No record names any of the 300 images, so the images walk has to ask. The guard's answer
        // is not set here, and the checks below rely on its default being No.
        Names files = Images(300);
        // One record carries a folder and a backslash, the other is a bare name. Each protects its
        // file, so DOC2.PDF and SCAN2.TIF are the two that go.
        files += Names{"Docs/DOC1.PDF", "Docs/DOC2.PDF", "Imports/SCAN1.TIF", "Imports/SCAN2.TIF"};
        QCOMPARE(WriteDriverBase(Driver::Paradox, m_base, {}, {u"Docs\\DOC1.PDF"_s, u"SCAN1.TIF"_s},
                                 files),
                 QString());
        WalkRig rig(Driver::Paradox, m_base, true, m_backup);
        PurgeChoices choices;
        choices.images = choices.docs = true;
        const int total = RunPurgePhases(choices, m_base, rig.walks, rig.progress);

        QCOMPARE(total, 2);
        QCOMPARE(rig.guard.asked.size(), 1);
        QCOMPARE(rig.guard.asked.first().folder, m_base + "Images");
        // Both phases announce themselves, the refused one included.
        QCOMPARE(rig.progress.statuses,
                 (QStringList{u"Suppression des images. Veuillez patienter... "_s,
                              u"Suppression des documents externes. Veuillez patienter... "_s}));
        // The four steps are the four documents looked up; the 300 images add none.
        QCOMPARE(rig.progress.steps, 4);
        QCOMPARE(ListTree(m_base + "Images").size(), 300);
        QCOMPARE(ListTree(m_backup),
                 (Names{"Docs/", "Docs/DOC2.PDF", "Imports/", "Imports/SCAN2.TIF"}));
        QCOMPARE(PurgeOutcomeText(true, total, u"/sauvegarde"_s),
                 u"Le programme a déplacé 2 fichiers de votre base de données vers le dossier "
                 u"\"/sauvegarde\"."_s);
    }

    // Every disposal goes through the walk's disposal, with its outcome; a
    // walk stopped by the brake makes none.
    void everyDisposalGoesThroughOnePlace()
    {
        // All 250 images lack a record, so the first walk is stopped by the brake. The three
        // documents are far below the 200 needed for a question, so the second walk runs without
        // asking.
        Names files = Images(250);
        files += Names{"Docs/DOC1.PDF", "Docs/DOC2.PDF", "Docs/DOC3.PDF"};
        QCOMPARE(WriteDriverBase(Driver::Odbc, m_base, {}, {u"DOC1.PDF"_s}, files), QString());
        // A file that cannot be moved: its twin already waits in the backup folder.
        QVERIFY(QDir().mkpath(QFile::decodeName(m_backup + "/Docs")));
        QVERIFY(WriteTestFile(m_backup + "/Docs/DOC3.PDF", "earlier"));

        WalkRig rig(Driver::Odbc, m_base, true, m_backup);
        RecordingDisposal disposal(rig.settings);
        // The walks share everything with the rig except the disposal, which is the recording one.
        // Both walks below use it, so its list must be checked as empty before the second one
        // starts.
        PurgeWalks walks(rig.table, rig.query, rig.settings, rig.progress, rig.guard, disposal);
        QCOMPARE(walks.PurgeFolderByQuery(m_base + "Images", "*.*", u"Images"_s, u"FileName"_s,
                                          u"images"_s),
                 0);
        QCOMPARE(disposal.disposals.size(), 0);
        // DOC1.PDF is protected by its record, DOC2.PDF is moved and DOC3.PDF is refused. The
        // refused file is not in the total, but it is recorded with the outcome false.
        QCOMPARE(walks.PurgeFolderByQuery(m_base + "Docs", "*.*", u"Images"_s, u"FileName"_s,
                                          u"documents"_s),
                 1);
        // Sorted so that the check does not depend on the order in which the walk meets the files.
        std::sort(disposal.disposals.begin(), disposal.disposals.end());
        QCOMPARE(disposal.disposals,
                 (QList<std::pair<QByteArray, bool>>{{m_base + "Docs/DOC2.PDF", true},
                                                     {m_base + "Docs/DOC3.PDF", false}}));
    }

    // The count alone, as a dry run would use it: what would go, and nothing gone.
    void forecastDisposesOfNothing()
    {
        QCOMPARE(WriteDriverBase(Driver::Paradox, m_base, {u"L2.doc"_s}, {u"IMG1.JPG"_s},
                                 {"Letters/L1.doc", "Letters/L2.doc", "Letters/Lot/L3.doc",
                                  "Letters/x.doc", "Images/IMG1.JPG", "Images/IMG2.JPG",
                                  "Images/Old/IMG3.JPG"}),
                 QString());
        // The whole base is listed, not just the two folders, so that a file gone or added
        // anywhere in it shows up in the comparison at the end.
        const Names before = ListTree(m_base);
        WalkRig rig(Driver::Paradox, m_base);
        Names letters;
        const WalkForecast lettersForecast =
            rig.walks.ForecastFolderByTable(m_base + "Letters", "L*.*", u"Letters"_s, u"FileName"_s,
                                            [&](const QByteArray &path) { letters.append(path); });
        Names images;
        const WalkForecast imagesForecast =
            rig.walks.ForecastFolderByQuery(m_base + "Images", "*.*", u"Images"_s, u"FileName"_s,
                                            [&](const QByteArray &path) { images.append(path); });

        // L1.doc, L2.doc and Lot/L3.doc are examined and x.doc is not, as it does not fit the
        // pattern. Lot counts once here, although a real letters walk enters it twice.
        QCOMPARE(lettersForecast.examined, 3);
        QCOMPARE(lettersForecast.unreferenced, 2);
        QCOMPARE(Sorted(letters),
                 (Names{m_base + "Letters/L1.doc", m_base + "Letters/Lot/L3.doc"}));
        // The images count stays in the folder itself: IMG3.JPG in Old is neither examined nor
        // reported, which leaves IMG1.JPG and IMG2.JPG.
        QCOMPARE(imagesForecast.examined, 2);
        QCOMPARE(imagesForecast.unreferenced, 1);
        QCOMPARE(images, Names{m_base + "Images/IMG2.JPG"});
        QCOMPARE(ListTree(m_base), before);
        // A forecast must leave no trace on the gauge and never puts the question, whatever it
        // finds.
        QCOMPARE(rig.progress.events, QStringList());
        QCOMPARE(rig.guard.asked.size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestMassDisposal)
#include "tst_massdisposal.moc"
