#include "TestDialogs.h"
#include "WindowRig.h"
#include "app/FProgress.h"
#include "app/Main.h"
#include "common/FrenchText.h"
#include "db/BaseSetup.h"
#include "db/Session.h"
#include "fixtures/CountingConnection.h"
#include "fixtures/DemoBase.h"
#include "fixtures/FileTree.h"
#include "fixtures/RealisticBase.h"
#include "fixtures/SecondProcess.h"
#include "purge/journal/JournalEntry.h"
#include "purge/journal/JournalReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <new>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

using Names = QList<QByteArray>;

const QString CountingStatus = u"Comptabilisation des fichiers. Veuillez patienter... "_s;
const QString LettersStatus = u"Suppression des courriers. Veuillez patienter... "_s;
const QString ImagesStatus = u"Suppression des images. Veuillez patienter... "_s;
const QString DocsStatus = u"Suppression des documents externes. Veuillez patienter... "_s;
const QString Confirmation = u"Attention ! Vous allez supprimer les fichiers \"inexploités\" "
                             u"présents dans la base sélectionnée. Voulez-vous continuer ?"_s;
const QString CloseQuestion = u"Voulez-vous fermer le programme ?"_s;
const QString NothingChosen = u"Veuillez préciser les éléments à supprimer."_s;
const QString NoBackupFolder = u"Veuillez préciser le dossier de sauvegarde."_s;
const QString WrongBackupFolder = u"Veuillez préciser un dossier de sauvegarde correct."_s;
// The progress dialog's caption at creation, replaced only by a run.
const QString DesignStatus = u"Préparation de la table ..."_s;

// Every file and folder below root with its contents, to tell whether anything changed.
QList<std::pair<QByteArray, QByteArray>> Snapshot(const QByteArray &root)
{
    QList<std::pair<QByteArray, QByteArray>> entries;
    for (const QByteArray &entry : ListTree(root))
        entries.append({entry, entry.endsWith('/') ? QByteArray() : ReadTestFile(root + entry)});
    return entries;
}

// Records, besides the boxes, the state of the window and the progress dialog
// at the moment each box comes up.
class StateDialogs : public TestDialogs {
public:
    std::function<QString()> state;
    QStringList states;

    ModalResult messageDlg(const QString &text, MsgDlgType type, MsgDlgButtons buttons,
                           MsgDlgBtn defaultButton = mbYes) override
    {
        states.append(state());
        return TestDialogs::messageDlg(text, type, buttons, defaultButton);
    }
    ModalResult messageDlgWithAction(const QString &text, MsgDlgType type,
                                     const QString &actionText) override
    {
        states.append(state());
        return TestDialogs::messageDlgWithAction(text, type, actionText);
    }
    void showException(const QString &message) override
    {
        states.append(state());
        TestDialogs::showException(message);
    }
};

// What a purge run looks like at one of its message pumps.
struct PumpState {
    QString status;
    int progress;
    int maximum;
    bool dialogVisible;
    bool windowEnabled;

    bool operator==(const PumpState &other) const = default;
};

// Each box's caption and its first paragraph: the outcome's details follow
// in a paragraph of their own, looked at apart.
QStringList BoxTexts(const TestDialogs &dialogs)
{
    QStringList texts;
    for (const TestDialogs::Shown &box : dialogs.shown)
        texts.append(box.caption + u": "_s + box.text.section(u"\n\n"_s, 0, 0));
    return texts;
}

QString Box(const QString &caption, const QString &text)
{
    return caption + u": "_s + text;
}

} // namespace

// The Execute button of the options page, on real Paradox bases connected as
// the base selection connects them.
class TestPurgeRunWindow : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QByteArray m_base;   // ends with "/"
    QByteArray m_backup; // does not exist before a run
    std::unique_ptr<StateDialogs> m_dialogs;
    std::unique_ptr<TFMain> m_window;
    std::unique_ptr<TProgressDlg> m_progress;
    QList<PumpState> m_pumps;

    // A window on the options page of the base written in m_base, connected
    // through the Paradox set-up and bound as the base selection binds it.
    // LSource is given without its trailing separator, as a run must cope with.
    void openWindow()
    {
        ShowMainWindow(m_window, *m_dir);
        m_progress = std::make_unique<TProgressDlg>();
        QCOMPARE(ProgressDlg, m_progress.get());
        QVERIFY(OpenOptionsPage(*m_window, ProgramFolderIn(*m_dir), m_base));
        QVERIFY(m_window->PSelect->isVisible());
        QVERIFY(m_window->BtExecuter->isEnabled());

        m_dialogs->state = [this] {
            return u"window %1, dialog %2"_s.arg(
                m_window->isEnabled() ? u"enabled"_s : u"disabled"_s,
                m_progress->isVisible() ? u"shown"_s : u"hidden"_s);
        };
    }

    void choose(bool letters, bool images, bool docs, bool move, const QString &backup)
    {
        ChooseOptions(*m_window, letters, images, docs, move, backup);
    }

    // Clicks Execute while a zero timer notes the state at every message pump
    // of the run, and acts as atPump says, as a user would.
    void execute(const std::function<void()> &atPump = {})
    {
        QTimer observer;
        observer.setInterval(0);
        connect(&observer, &QTimer::timeout, this, [this, atPump] {
            const PumpState state{m_progress->PEtat->text(), m_progress->Gauge1->Progress(),
                                  m_progress->Gauge1->MaxValue(), m_progress->isVisible(),
                                  m_window->isEnabled()};
            if (m_pumps.isEmpty() || !(m_pumps.last() == state))
                m_pumps.append(state);
            if (atPump)
                atPump();
        });
        observer.start();
        m_window->BtExecuter->click();
        observer.stop();
    }

    // The status texts seen at the pumps, each once, in order.
    QStringList pumpedStatuses() const
    {
        QStringList statuses;
        for (const PumpState &state : m_pumps) {
            if (statuses.isEmpty() || statuses.last() != state.status)
                statuses.append(state.status);
        }
        return statuses;
    }

    QString backupText() const { return QFile::decodeName(m_backup); }

private Q_SLOTS:
    void init()
    {
        RenewWindowTestFolder(m_dir);
        m_base = QFile::encodeName(m_dir->path()) + "/Cabinet/";
        m_backup = QFile::encodeName(m_dir->path()) + "/Sauvegarde/2024";
        m_dialogs = std::make_unique<StateDialogs>();
        m_pumps.clear();
    }

    void cleanup()
    {
        m_window.reset();
        m_progress.reset();
        m_dialogs.reset();
        m_dir.reset();
    }

    // A failed check or a declined confirmation ends the command with nothing
    // done but the backup folder that the third check creates.
    void checksAndDeclinedConfirmation_data()
    {
        QTest::addColumn<bool>("anyChosen");
        QTest::addColumn<bool>("move");
        // %1 the temporary folder, %2 the base folder (ending with "/").
        QTest::addColumn<QString>("backup");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("focusInEdit1");
        // Folder created by the check, relative to the temporary folder.
        QTest::addColumn<QString>("created");

        const QString error = MessageBoxCaption(mtError);
        const QString confirm = MessageBoxCaption(mtConfirmation);
        QTest::newRow("nothing ticked")
            << false << true << u"%1/Save"_s << QStringList{Box(error, NothingChosen)} << int(mrOk)
            << false << QString();
        QTest::newRow("move, empty backup folder")
            << true << true << QString() << QStringList{Box(error, NoBackupFolder)} << int(mrOk)
            << true << QString();
        QTest::newRow("move, backup folder below a file")
            << true << true << u"%1/blocker/Save"_s << QStringList{Box(error, WrongBackupFolder)}
            << int(mrOk) << true << QString();
        QTest::newRow("move into the letters folder")
            << true << true << u"%2Letters/Save"_s << QStringList{Box(error, WrongBackupFolder)}
            << int(mrOk) << true << u"Cabinet/Letters/Save/"_s;
        QTest::newRow("move onto the images folder")
            << true << true << u"%2Images/"_s << QStringList{Box(error, WrongBackupFolder)}
            << int(mrOk) << true << QString();
        QTest::newRow("move into the documents folder through a link")
            << true << true << u"%1/toDocs/Save"_s << QStringList{Box(error, WrongBackupFolder)}
            << int(mrOk) << true << u"Cabinet/Docs/Save/"_s;
        QTest::newRow("move into the imports folder by a roundabout path")
            << true << true << u"%2Letters/../Imports/./Save"_s
            << QStringList{Box(error, WrongBackupFolder)} << int(mrOk) << true
            << u"Cabinet/Imports/Save/"_s;
        QTest::newRow("move, declined")
            << true << true << u"%1/Sauvegarde/2024"_s << QStringList{Box(confirm, Confirmation)}
            << int(mrNo) << false << u"Sauvegarde/"_s;
        QTest::newRow("move, confirmation closed by its title bar")
            << true << true << u"%1/Sauvegarde/2024/"_s << QStringList{Box(confirm, Confirmation)}
            << int(mrCancel) << false << u"Sauvegarde/"_s;
        QTest::newRow("move beside the base, declined")
            << true << true << u"%2Sauvegarde"_s << QStringList{Box(confirm, Confirmation)}
            << int(mrNo) << false << u"Cabinet/Sauvegarde/"_s;
        QTest::newRow("delete, declined")
            << true << false << QString() << QStringList{Box(confirm, Confirmation)} << int(mrNo)
            << false << QString();
    }

    void checksAndDeclinedConfirmation()
    {
        QFETCH(bool, anyChosen);
        QFETCH(bool, move);
        QFETCH(QString, backup);
        QFETCH(QStringList, boxes);
        QFETCH(int, answer);
        QFETCH(bool, focusInEdit1);
        QFETCH(QString, created);

        QCOMPARE(WriteDemoBase(m_base), QString());
        const QByteArray temp = QFile::encodeName(m_dir->path());
        QVERIFY(WriteTestFile(temp + "/blocker", "a file, not a folder"));
        QVERIFY(::symlink((m_base + "Docs").constData(), (temp + "/toDocs").constData()) == 0);
        openWindow();
        const QString source = m_window->LSource->text();
        QString typed = backup;
        typed.replace(u"%1"_s, m_dir->path()).replace(u"%2"_s, QFile::decodeName(m_base));
        choose(anyChosen, anyChosen, anyChosen, move, typed);
        m_window->CBLetters->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        const auto before = Snapshot(temp + '/');
        m_dialogs->messageAnswers = {ModalResult(answer)};

        m_window->BtExecuter->click();

        QCOMPARE(BoxTexts(*m_dialogs), boxes);
        QVERIFY(m_dialogs->messageAnswers.isEmpty());
        for (const TestDialogs::Shown &box : m_dialogs->shown)
            QCOMPARE(box.buttons, box.caption == MessageBoxCaption(mtError)
                                      ? QStringList{u"OK"_s}
                                      : (QStringList{u"&Oui"_s, u"&Non"_s}));
        QCOMPARE(m_window->Edit1->hasFocus(), focusInEdit1);
        QVERIFY(m_pumps.isEmpty());
        QCOMPARE(m_progress->PEtat->text(), DesignStatus);
        QCOMPARE(m_progress->Gauge1->Progress(), 70);
        QCOMPARE(m_progress->Gauge1->MaxValue(), 100);
        QVERIFY(!m_progress->isVisible());
        QVERIFY(m_window->isEnabled());
        QCOMPARE(m_window->LSource->text(), source);
        QVERIFY(m_window->PSelect->isVisible());
        QVERIFY(m_window->DbSource.Connected());

        // Nothing changed below the temporary folder but the folders the check made.
        auto after = Snapshot(temp + '/');
        if (!created.isEmpty()) {
            const QByteArray folder = QFile::encodeName(created);
            QVERIFY2(after.contains(std::pair(folder, QByteArray())), folder.constData());
            QVERIFY2(!before.contains(std::pair(folder, QByteArray())), folder.constData());
            after.removeIf([&](const auto &entry) { return entry.first.startsWith(folder); });
        }
        QCOMPARE(after, before);
    }

    // A text of blanks is not empty: it names a folder, relative to the
    // current one, which the third check creates.
    void blankBackupFolderIsNotEmpty()
    {
        QCOMPARE(WriteDemoBase(m_base), QString());
        openWindow();
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_dir->path()));
        choose(true, false, false, true, u"  "_s);
        m_dialogs->messageAnswers = {mrNo};
        m_window->BtExecuter->click();
        QVERIFY(QDir::setCurrent(previous));
        QCOMPARE(BoxTexts(*m_dialogs),
                 QStringList{Box(MessageBoxCaption(mtConfirmation), Confirmation)});
        QVERIFY(QFileInfo(m_dir->path() + u"/  "_s).isDir());
        QVERIFY(PathExists(m_base + "Letters/L101.doc"));
    }

    // The outcome box for totals 0, 1 and 12, in both modes; then the closing question.
    void outcomeTexts_data()
    {
        QTest::addColumn<bool>("move");
        QTest::addColumn<int>("unreferenced");
        QTest::addColumn<bool>("trailingSeparator");
        // %1: the backup folder as typed.
        QTest::addColumn<QString>("text");

        QTest::newRow("moved 0")
            << true << 0 << false
            << u"Le programme n'a déplacé aucun fichier de votre base de données."_s;
        QTest::newRow("moved 1") << true << 1 << false
                                 << u"Le programme a déplacé un fichier de votre base de données "
                                    u"vers le dossier \"%1\"."_s;
        QTest::newRow("moved 12") << true << 12 << false
                                  << u"Le programme a déplacé 12 fichiers de votre base de "
                                     u"données vers le dossier \"%1\"."_s;
        QTest::newRow("moved 12, folder browsed for")
            << true << 12 << true
            << u"Le programme a déplacé 12 fichiers de votre base de données vers le dossier "
               u"\"%1\"."_s;
        QTest::newRow("deleted 0")
            << false << 0 << false
            << u"Le programme n'a supprimé aucun fichier de votre base de données."_s;
        QTest::newRow("deleted 1")
            << false << 1 << false
            << u"Le programme a supprimé un fichier de votre base de données."_s;
        QTest::newRow("deleted 12")
            << false << 12 << false
            << u"Le programme a supprimé 12 fichiers de votre base de données."_s;
    }

    void outcomeTexts()
    {
        QFETCH(bool, move);
        QFETCH(int, unreferenced);
        QFETCH(bool, trailingSeparator);
        QFETCH(QString, text);

        // Referenced letters, unreferenced ones spread over the three phases.
        BaseSpec spec;
        spec.letters = {u"L1.doc"_s, u"L2.doc"_s};
        spec.images = {u"IMG1.JPG"_s};
        spec.files = {"Letters/L1.doc", "Letters/Sub/L2.doc", "Images/IMG1.JPG"};
        Names unused;
        for (int i = 0; i < unreferenced; ++i) {
            const char *folder = i % 3 == 0 ? "Letters/Sub/L" : i % 3 == 1 ? "Images/I" : "Docs/D";
            unused.append(folder + QByteArray::number(100 + i) + ".txt");
        }
        spec.files += unused;
        QCOMPARE(WriteBase(m_base, spec), QString());
        openWindow();
        const QString typed = backupText() + (trailingSeparator ? u"/"_s : QString());
        choose(true, true, true, move, typed);
        m_dialogs->messageAnswers = {mrYes, mrOk, mrNo};

        execute();

        const QString expected = text.contains(u"%1"_s) ? text.arg(typed) : text;
        QCOMPARE(BoxTexts(*m_dialogs),
                 (QStringList{Box(MessageBoxCaption(mtConfirmation), Confirmation),
                              Box(MessageBoxCaption(mtInformation), expected),
                              Box(MessageBoxCaption(mtConfirmation), CloseQuestion)}));
        // After a move, the box offers to put the files back from its journal.
        QCOMPARE(m_dialogs->shown.at(1).buttons, move && unreferenced > 0
                                                     ? (QStringList{u"Restaurer…"_s, u"OK"_s})
                                                     : QStringList{u"OK"_s});
        // The outcome comes with the dialog hidden and the window still
        // disabled; the closing question once it is enabled again.
        QCOMPARE(m_dialogs->states, (QStringList{u"window enabled, dialog hidden"_s,
                                                 u"window disabled, dialog hidden"_s,
                                                 u"window enabled, dialog hidden"_s}));
        qint64 bytes = 0;
        for (const QByteArray &file : unused) {
            QVERIFY2(!PathExists(m_base + file), file.constData());
            QCOMPARE(PathExists(m_backup + '/' + file), move);
            bytes += file.size();
        }
        for (const char *file : {"Letters/L1.doc", "Letters/Sub/L2.doc", "Images/IMG1.JPG"})
            QVERIFY2(PathExists(m_base + file), file);
        QCOMPARE(PathExists(m_backup), move);

        // Then the space freed or moved and where the journal is.
        const QStringList paragraphs = m_dialogs->shown.at(1).text.split(u"\n\n"_s);
        if (unreferenced == 0) {
            QCOMPARE(paragraphs.size(), 1);
            return;
        }
        const QByteArray journalFolder =
            QFile::encodeName(m_dir->path()) + "/state/ostrivanel-purge/journal/";
        const Names journals = ListTree(journalFolder);
        QCOMPARE(journals.size(), 1);
        QCOMPARE(paragraphs.value(1),
                 (move ? u"Volume déplacé\u00a0: "_s : u"Espace libéré\u00a0: "_s) +
                     SizeText(bytes) + u".\nJournal\u00a0: "_s +
                     QFile::decodeName(journalFolder + journals.first()));
    }

    void massDisposalAsksFirst_data()
    {
        QTest::addColumn<bool>("move");
        QTest::addColumn<int>("answer");
        QTest::newRow("delete, No") << false << int(mrNo);
        QTest::newRow("delete, Yes") << false << int(mrYes);
        QTest::newRow("move, No") << true << int(mrNo);
        QTest::newRow("move, box closed by its title bar") << true << int(mrCancel);
        QTest::newRow("move, Yes") << true << int(mrYes);
    }

    // 300 images that no record names: the run asks before they go, No being
    // the default; anything but Yes leaves them all, and the documents phase
    // runs all the same.
    void massDisposalAsksFirst()
    {
        QFETCH(bool, move);
        QFETCH(int, answer);
        BaseSpec spec;
        spec.letters = {u"L1.doc"_s};
        spec.files = {"Letters/L1.doc", "Letters/L2.doc", "Docs/D1.PDF"};
        Names images;
        for (int i = 0; i < 300; ++i)
            images.append("Images/IMG" + QByteArray::number(i) + ".JPG");
        spec.files += images;
        QCOMPARE(WriteBase(m_base, spec), QString());
        openWindow();
        choose(true, true, true, move, backupText());
        m_dialogs->messageAnswers = {mrYes, ModalResult(answer), mrOk, mrNo};

        execute();

        const bool yes = answer == mrYes;
        const int total = yes ? 302 : 2;
        const QString question =
            u"Attention\u00A0! 300 des 300 fichiers du dossier «\u00A0%1Images\u00A0» ne sont "
            u"référencés par aucune fiche. Voulez-vous vraiment les %2\u00A0?"_s.arg(
                QFile::decodeName(m_base), move ? u"déplacer"_s : u"supprimer"_s);
        const QString outcome =
            move ? u"Le programme a déplacé %1 fichiers de votre base de données vers le dossier "
                   u"\"%2\"."_s.arg(total)
                       .arg(backupText())
                 : u"Le programme a supprimé %1 fichiers de votre base de données."_s.arg(total);
        const QString confirm = MessageBoxCaption(mtConfirmation);
        QCOMPARE(BoxTexts(*m_dialogs),
                 (QStringList{Box(confirm, Confirmation), Box(confirm, question),
                              Box(MessageBoxCaption(mtInformation), outcome),
                              Box(confirm, CloseQuestion)}));
        const TestDialogs::Shown &brake = m_dialogs->shown.at(1);
        QCOMPARE(brake.buttons, (QStringList{u"&Oui"_s, u"&Non"_s}));
        QCOMPARE(brake.defaultButton, u"&Non"_s);
        QCOMPARE(m_dialogs->shown.at(0).defaultButton, u"&Oui"_s);
        // A folder left whole is named in the outcome, with why.
        const QString left =
            u"Dossier non purgé\u00A0: «\u00A0%1Images\u00A0». Vous avez "
            u"répondu Non à la question de sécurité\u00A0: 300 des 300 fichiers "
            u"n'y sont référencés par aucune fiche"_s.arg(QFile::decodeName(m_base));
        QCOMPARE(m_dialogs->shown.at(2).text.contains(left), !yes);
        QCOMPARE(m_dialogs->states.at(1), u"window disabled, dialog shown"_s);
        // Asked after the images phase's text, before any of its files moved the gauge.
        QCOMPARE(pumpedStatuses(),
                 (QStringList{CountingStatus, LettersStatus, ImagesStatus, DocsStatus}));
        QCOMPARE(m_progress->Gauge1->Progress(), yes ? 303 : 3);
        for (const QByteArray &file : images) {
            QCOMPARE(PathExists(m_base + file), !yes);
            QCOMPARE(PathExists(m_backup + '/' + file), move && yes);
        }
        QVERIFY(PathExists(m_base + "Letters/L1.doc"));
        QVERIFY(!PathExists(m_base + "Letters/L2.doc"));
        QVERIFY(!PathExists(m_base + "Docs/D1.PDF"));
    }

    // The whole count sizes the gauge before the first phase, with no message
    // handled meanwhile; each phase then shows its text and advances the gauge.
    void gaugeAndStatusTexts_data()
    {
        QTest::addColumn<bool>("letters");
        QTest::addColumn<bool>("images");
        QTest::addColumn<bool>("docs");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("examined");
        QTest::addColumn<QStringList>("statuses");

        // The demo base counts 12 letters (the folder Lot twice) of which 10
        // are examined, 5 images of which the 4 outside Images/Old are
        // examined, 2 documents and 3 imports.
        QTest::newRow("letters") << true << false << false << 12 << 10
                                 << QStringList{CountingStatus, LettersStatus};
        QTest::newRow("images only")
            << false << true << false << 5 << 4 << QStringList{CountingStatus, ImagesStatus};
        QTest::newRow("imported documents")
            << false << false << true << 5 << 5 << QStringList{CountingStatus, DocsStatus};
        QTest::newRow("all") << true << true << true << 22 << 19
                             << QStringList{CountingStatus, LettersStatus, ImagesStatus,
                                            DocsStatus};
    }

    void gaugeAndStatusTexts()
    {
        QFETCH(bool, letters);
        QFETCH(bool, images);
        QFETCH(bool, docs);
        QFETCH(int, maximum);
        QFETCH(int, examined);
        QFETCH(QStringList, statuses);

        QCOMPARE(WriteDemoBase(m_base), QString());
        openWindow();
        choose(letters, images, docs, false, backupText());
        m_progress->Gauge1->setProgress(55);
        m_dialogs->messageAnswers = {mrYes, mrOk, mrNo};

        execute();

        QCOMPARE(pumpedStatuses(), statuses);
        // The first pump shows the counting text over an empty gauge.
        QCOMPARE(m_pumps.first(), (PumpState{CountingStatus, 0, 0, true, false}));
        for (const PumpState &state : std::as_const(m_pumps)) {
            QVERIFY(state.dialogVisible);
            QVERIFY(!state.windowEnabled);
            if (state.status != CountingStatus)
                QCOMPARE(state.maximum, maximum);
        }
        QCOMPARE(m_pumps.last().progress, examined);
        QCOMPARE(m_progress->Gauge1->MaxValue(), maximum);
        QCOMPARE(m_progress->Gauge1->Progress(), examined);
        QCOMPARE(m_progress->PEtat->text(), statuses.last());
        QVERIFY(!m_progress->isVisible());
        QVERIFY(m_window->isEnabled());
        QVERIFY(!PathExists(m_backup));
    }

    // A nested letter moves to the same relative place below the backup
    // folder, every level created; its bytes are unchanged.
    void moveModeReproducesTheTree()
    {
        BaseSpec spec;
        spec.letters = {u"L100.doc"_s};
        spec.files = {"Letters/L100.doc", "Letters/2005/03/L9.doc"};
        QCOMPARE(WriteBase(m_base, spec), QString());
        QByteArray letter(50000, Qt::Uninitialized);
        for (qsizetype i = 0; i < letter.size(); ++i)
            letter[i] = char((i * 7919) % 251);
        QVERIFY(WriteTestFile(m_base + "Letters/2005/03/L9.doc", letter));
        openWindow();
        choose(true, false, false, true, backupText());
        m_dialogs->messageAnswers = {mrYes, mrOk, mrNo};

        execute();

        QCOMPARE(m_dialogs->shown.at(1).text.section(u"\n\n"_s, 0, 0),
                 u"Le programme a déplacé un fichier de votre base de données vers le dossier "
                 u"\"%1\"."_s.arg(backupText()));
        // The backup folder holds the tree and, at its root, a copy of the run's journal.
        const QByteArray journalFolder =
            QFile::encodeName(m_dir->path()) + "/state/ostrivanel-purge/journal/";
        const Names journals = ListTree(journalFolder);
        QCOMPARE(journals.size(), 1);
        QVERIFY(journals.first().endsWith("_purge_Cabinet.csv"));
        QCOMPARE(ListTree(m_backup), (Names{journals.first(), "Letters/", "Letters/2005/",
                                            "Letters/2005/03/", "Letters/2005/03/L9.doc"}));
        QCOMPARE(ReadTestFile(m_backup + '/' + journals.first()),
                 ReadTestFile(journalFolder + journals.first()));
        QCOMPARE(ReadTestFile(m_backup + "/Letters/2005/03/L9.doc"), letter);
        QCOMPARE(ListTree(m_base + "Letters"), (Names{"2005/", "2005/03/", "L100.doc"}));
        // The intention, on disk before the file moved, then the outcome.
        const QList<JournalEntry> entries = ReadJournal(journalFolder + journals.first());
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.first().action, u"à déplacer"_s);
        QCOMPARE(entries.last().action, u"déplacé"_s);
        for (const JournalEntry &entry : entries) {
            QCOMPARE(entry.source, m_base + "Letters/2005/03/L9.doc");
            QCOMPARE(entry.destination, m_backup + "/Letters/2005/03/L9.doc");
            QCOMPARE(entry.size, qint64(letter.size()));
        }
    }

    // A practice's base (letters by year and month, nested folders, a folder
    // link, rows from several workstations) loses exactly its unreferenced
    // files, each moved under its own path below the backup folder.
    void realisticBaseMovesExactlyTheUnreferenced()
    {
        const RealisticBase base = RealisticBaseSpec();
        QCOMPARE(WriteRealisticBase(m_base.chopped(1), base), QString());
        const auto documents = [this] {
            QList<std::pair<QByteArray, QByteArray>> all;
            for (const QByteArray folder : {"Docs", "Images", "Imports", "Letters"}) {
                for (const auto &[entry, content] : Snapshot(m_base + folder + '/'))
                    all.append({folder + '/' + entry, content});
            }
            return all;
        };
        const auto before = documents();
        openWindow();
        choose(true, true, true, true, backupText());
        m_dialogs->messageAnswers = {mrYes, mrOk, mrNo};

        execute();

        QCOMPARE(m_dialogs->shown.size(), 3);
        QCOMPARE(m_dialogs->shown.at(1).text.section(u"\n\n"_s, 0, 0),
                 u"Le programme a déplacé %1 fichiers de votre base de données vers le dossier "
                 u"\"%2\"."_s.arg(base.unreferenced.size())
                     .arg(backupText()));
        const QSet<QByteArray> gone(base.unreferenced.begin(), base.unreferenced.end());
        QList<std::pair<QByteArray, QByteArray>> expected;
        for (const auto &entry : before) {
            if (gone.contains(entry.first))
                QCOMPARE(ReadTestFile(m_backup + '/' + entry.first), entry.second);
            else
                expected.append(entry);
        }
        QCOMPARE(documents(), expected);
    }

    // Every table the run needs is read before the first file goes: a missing
    // images table ends the run with nothing touched, the error shows once the
    // window is usable again, and neither the outcome nor the closing question
    // follows.
    void missingImagesTableEndsTheRun()
    {
        QCOMPARE(WriteDemoBase(m_base), QString());
        QVERIFY(QFile::remove(QFile::decodeName(m_base + "Images.db")));
        openWindow();
        choose(true, true, true, true, backupText());
        m_dialogs->messageAnswers = {mrYes};

        execute();

        QCOMPARE(m_dialogs->kinds(), (QStringList{u"MessageDlg"_s, u"Error"_s}));
        QCOMPARE(m_dialogs->shown.at(0).text, Confirmation);
        QVERIFY(!m_dialogs->shown.at(1).text.isEmpty());
        QCOMPARE(m_dialogs->shown.at(1).caption, ApplicationTitle());
        QCOMPARE(m_dialogs->states.last(), u"window enabled, dialog hidden"_s);
        QCOMPARE(pumpedStatuses(), QStringList{CountingStatus});
        QVERIFY(m_window->isEnabled());
        QVERIFY(!m_progress->isVisible());
        QVERIFY(m_window->isVisible());
        QVERIFY(m_window->DbSource.Connected());

        // No file went, so no journal was written.
        const QByteArray journalFolder =
            QFile::encodeName(m_dir->path()) + "/state/ostrivanel-purge/journal/";
        QCOMPARE(ListTree(journalFolder), Names{});
        for (const QByteArray &file : DemoBaseSpec().files)
            QVERIFY2(PathExists(m_base + file), file.constData());
    }

    // No memory left while the images table is read, before the first file
    // goes: the default error box says so in French with the phase it broke,
    // the window is usable again, and no file goes.
    void unexpectedErrorIsSaidInFrench()
    {
        QCOMPARE(WriteDemoBase(m_base), QString());
        openWindow();
        struct NoMemoryForImages : CountingConnection {
            using CountingConnection::CountingConnection;
            std::optional<QByteArray> scanColumn(const QString &table, const QString &field,
                                                 const std::function<void(const QString &)> &visit,
                                                 const std::function<void()> &restart) override
            {
                if (table.compare(u"Images"_s, Qt::CaseInsensitive) == 0)
                    throw std::bad_alloc();
                return CountingConnection::scanColumn(table, field, visit, restart);
            }
        };
        m_window->DbSource.wrapConnection([](std::unique_ptr<Connection> inner) {
            return std::unique_ptr<Connection>(
                std::make_unique<NoMemoryForImages>(std::move(inner)));
        });
        choose(false, true, false, false, QString());
        m_dialogs->messageAnswers = {mrYes};

        execute();

        QCOMPARE(m_dialogs->kinds(), (QStringList{u"MessageDlg"_s, u"Error"_s}));
        QCOMPARE(m_dialogs->shown.at(1).text,
                 u"Erreur inattendue pendant le comptage des fichiers (mémoire insuffisante)."_s);
        QCOMPARE(m_dialogs->shown.at(1).caption, ApplicationTitle());
        QCOMPARE(m_dialogs->states.last(), u"window enabled, dialog hidden"_s);
        for (const QByteArray &file : DemoBaseSpec().files)
            QVERIFY2(PathExists(m_base + file), file.constData());
    }

    // Another workstation holds the base's lock file: once the choices pass
    // their checks, and before the confirmation, the window asks, No being
    // the default; No touches nothing and asks nothing more, Yes goes on to
    // the confirmation and purges, and the held file stays. Choices that fail
    // a check are refused before the question.
    void baseInUseIsAsked_data()
    {
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("goOn");
        QTest::addColumn<QStringList>("kinds");
        QTest::newRow("no") << true << false << QStringList{u"MessageDlg"_s};
        QTest::newRow("yes") << true << true
                             << QStringList{u"MessageDlg"_s, u"MessageDlg"_s, u"MessageDlg"_s,
                                            u"MessageDlg"_s};
        QTest::newRow("choices refused first") << false << true << QStringList{u"MessageDlg"_s};
    }
    void baseInUseIsAsked()
    {
        QFETCH(bool, valid);
        QFETCH(bool, goOn);
        QFETCH(QStringList, kinds);
        QCOMPARE(WriteDemoBase(m_base), QString());
        const QByteArray lock = m_base + "PARADOX.LCK";
        QVERIFY(WriteTestFile(lock, "lock"));
        LockHolder holder(u"ofd"_s, QFile::decodeName(lock));
        QVERIFY2(holder.isReady(), qPrintable(holder.errors()));
        openWindow();
        // Moving without a backup folder fails its check.
        choose(false, true, false, !valid, QString());
        if (valid)
            m_dialogs->messageAnswers = {goOn ? mrYes : mrNo, mrYes, mrOk, mrNo};
        else
            m_dialogs->messageAnswers = {mrOk};

        execute();

        QCOMPARE(m_dialogs->kinds(), kinds);
        const TestDialogs::Shown &first = m_dialogs->shown.at(0);
        if (!valid) {
            QCOMPARE(first.caption, MessageBoxCaption(mtError));
            QCOMPARE(first.text, NoBackupFolder);
        } else {
            QVERIFY2(first.text.startsWith(u"Un autre poste travaille dans cette base"_s),
                     qPrintable(first.text));
            QVERIFY(first.text.contains(u"PARADOX.LCK"_s));
            QCOMPARE(first.defaultButton, u"&Non"_s);
        }
        if (goOn && valid)
            QCOMPARE(m_dialogs->shown.at(1).text, Confirmation);
        QCOMPARE(PathExists(m_base + "Images/IMG3.JPG"), !(goOn && valid));
        QVERIFY(PathExists(lock));
        QVERIFY(m_window->isEnabled());
    }

    // Annuler, pressed when the images phase begins and confirmed: the run
    // ends there, the outcome says what was done and that it was stopped,
    // and the journal lists exactly the files that moved.
    void annulerStopsTheRun()
    {
        QCOMPARE(WriteDemoBase(m_base), QString());
        openWindow();
        choose(true, true, false, true, backupText());
        // Confirmation, Annuler's question, the outcome, the closing question.
        m_dialogs->messageAnswers = {mrYes, mrYes, mrOk, mrNo};
        bool pressed = false;
        execute([&] {
            if (!pressed && m_progress->PEtat->text() == ImagesStatus) {
                pressed = true;
                m_progress->BtAnnulerClick();
            }
        });

        QVERIFY(pressed);
        QCOMPARE(m_dialogs->kinds(),
                 (QStringList{u"MessageDlg"_s, u"MessageDlg"_s, u"MessageDlg"_s, u"MessageDlg"_s}));
        QCOMPARE(m_dialogs->shown.at(1).defaultButton, u"&Non"_s);
        const QStringList outcome = m_dialogs->shown.at(2).text.split(u"\n\n"_s);
        QCOMPARE(outcome.value(0),
                 u"Le programme a déplacé 4 fichiers de votre base de données vers le dossier "
                 u"\"%1\"."_s.arg(backupText()));
        QVERIFY2(outcome.value(1).contains(u"Purge interrompue"_s), qPrintable(outcome.value(1)));
        QCOMPARE(m_dialogs->shown.at(3).text, CloseQuestion);

        const QByteArray journalFolder =
            QFile::encodeName(m_dir->path()) + "/state/ostrivanel-purge/journal/";
        const Names journals = ListTree(journalFolder);
        QCOMPARE(journals.size(), 1);
        QVERIFY(outcome.value(1).contains(QFile::decodeName(journalFolder + journals.first())));
        Names moved;
        for (const JournalEntry &entry : ReadJournal(journalFolder + journals.first())) {
            if (entry.action == JournalAction::Moved)
                moved.append(entry.source.mid(m_base.size()));
        }
        std::sort(moved.begin(), moved.end());
        QCOMPARE(moved, (Names{"Letters/2005/L10.doc", "Letters/L101.doc", "Letters/Lot/L1.doc",
                               "Letters/Lot/L2.doc"}));
        for (const QByteArray &file : moved)
            QVERIFY(PathExists(m_backup + '/' + file));
        for (const QByteArray &file : DemoBaseSpec().files) {
            if (!file.startsWith("Letters/"))
                QVERIFY2(PathExists(m_base + file), file.constData());
        }
        QVERIFY(m_window->isEnabled());
    }

    // Answering No to the closing question leaves the options page ready for
    // a second run, which starts its gauge afresh and finds nothing left.
    void secondRunAfterDecliningToClose()
    {
        QCOMPARE(WriteDemoBase(m_base), QString());
        openWindow();
        choose(true, true, true, true, backupText());
        m_dialogs->messageAnswers = {mrYes, mrOk, mrNo};
        execute();
        QCOMPARE(m_dialogs->shown.at(1).text.section(u"\n\n"_s, 0, 0),
                 u"Le programme a déplacé 8 fichiers de votre base de données vers le dossier "
                 u"\"%1\"."_s.arg(backupText()));
        QCOMPARE(m_window->LSource->text(), QFile::decodeName(m_base));
        QVERIFY(m_window->LSource->text().endsWith(u'/'));
        QVERIFY(m_window->isVisible());
        QVERIFY(m_window->isEnabled());
        QVERIFY(m_window->PSelect->isVisible());
        QVERIFY(m_window->BtExecuter->isEnabled());
        QCOMPARE(Main::Step, 1);
        QVERIFY(m_window->CheckBox1->isChecked());
        QCOMPARE(m_window->Edit1->text(), backupText());

        m_dialogs->shown.clear();
        m_pumps.clear();
        m_dialogs->messageAnswers = {mrYes, mrOk, mrNo};
        execute();
        QCOMPARE(m_dialogs->shown.at(1).text,
                 u"Le programme n'a déplacé aucun fichier de votre base de données."_s);
        QCOMPARE(m_pumps.first(), (PumpState{CountingStatus, 0, 0, true, false}));
        // Left: 6 letters counted (Lot/L3 twice), 3 images, 1 document, 2 imports.
        QCOMPARE(m_progress->Gauge1->MaxValue(), 12);
        QCOMPARE(m_window->LSource->text(), QFile::decodeName(m_base));
    }

    // Yes to the closing question ends the program's window and its connection.
    void closingAfterTheRun()
    {
        QCOMPARE(WriteDemoBase(m_base), QString());
        openWindow();
        choose(false, true, false, false, backupText());
        m_dialogs->messageAnswers = {mrYes, mrOk, mrYes};
        execute();
        QCOMPARE(m_dialogs->shown.size(), 3);
        QCOMPARE(m_dialogs->shown.at(2).text, CloseQuestion);
        QVERIFY(!m_window->isVisible());
        QVERIFY(!m_window->DbSource.Connected());
        QVERIFY(!PathExists(m_base + "Images/IMG3.JPG"));
        QVERIFY(PathExists(m_base + "Images/IMG1.JPG"));
    }

    // While the run works, the window refuses to close.
    void windowStaysOpenDuringTheRun()
    {
        QCOMPARE(WriteDemoBase(m_base), QString());
        openWindow();
        choose(true, false, false, false, backupText());
        m_dialogs->messageAnswers = {mrYes, mrOk, mrNo};
        std::optional<bool> closed;
        QTimer closer;
        closer.setSingleShot(true);
        closer.setInterval(0);
        connect(&closer, &QTimer::timeout, this, [&] {
            if (!m_window->isEnabled())
                closed = m_window->close();
        });
        closer.start();
        execute();
        QCOMPARE(closed, std::optional<bool>(false));
        QVERIFY(m_window->isVisible());
        QCOMPARE(m_dialogs->shown.size(), 3);
        QVERIFY(!PathExists(m_base + "Letters/L101.doc"));
    }
};

QTEST_MAIN(TestPurgeRunWindow)
#include "tst_PurgeRunWindow.moc"
