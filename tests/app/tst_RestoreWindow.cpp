#include "TestDialogs.h"
#include "WindowRig.h"
#include "app/FProgress.h"
#include "app/Main.h"
#include "app/RestoreDialog.h"
#include "db/BaseSetup.h"
#include "db/Session.h"
#include "fixtures/DemoBase.h"
#include "fixtures/FileTree.h"
#include "purge/journal/JournalCsv.h"
#include "purge/journal/JournalEntry.h"
#include "purge/journal/JournalLocation.h"
#include "purge/restore/JournalRestore.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace Qt::StringLiterals;

// "Restaurer une purge…" of the base page: the journals of the purges that
// moved files, what a restore would do, and the restore, on real files.
class TestRestoreWindow : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QByteArray m_base;   // ends with "/"
    QByteArray m_backup; // no trailing "/"
    std::unique_ptr<TestDialogs> m_dialogs;
    std::unique_ptr<TFMain> m_window;
    std::unique_ptr<TProgressDlg> m_progress;
    // The moved files' contents before the purge, relative to the base.
    QList<std::pair<QByteArray, QByteArray>> m_moved;

    // A base whose images A, B and C no row names, moved by the window's
    // own purge into m_backup; D stays.
    // outcomeAnswer: OK, then No to closing; or "Restaurer…" in the outcome box.
    void purgeWithMove(ModalResult outcomeAnswer = mrOk)
    {
        BaseSpec spec;
        spec.files = {"Images/A.JPG", "Images/B.JPG", "Images/C.JPG", "Images/D.JPG"};
        spec.images = {u"D.JPG"_s};
        QCOMPARE(WriteBase(m_base, spec), QString());
        for (const QByteArray name : {"A", "B", "C"}) {
            const QByteArray file = "Images/" + name + ".JPG";
            const QByteArray content = RandomTestContent(5000);
            QVERIFY(WriteTestFile(m_base + file, content));
            m_moved.append({file, content});
        }

        ShowMainWindow(m_window, *m_dir);
        m_progress = std::make_unique<TProgressDlg>();
        OpenOptionsPage(*m_window, *m_dir, m_base);
        m_window->CBImages->setChecked(true);
        m_window->CheckBox1->setChecked(true);
        m_window->Edit1->setText(QFile::decodeName(m_backup));
        // Confirmation, outcome, and No to closing.
        m_dialogs->messageAnswers = outcomeAnswer == mrAction
                                        ? QList<ModalResult>{mrYes, mrAction}
                                        : QList<ModalResult>{mrYes, mrOk, mrNo};
        m_window->BtExecuterClick();
        QCOMPARE(m_dialogs->messageAnswers.size(), 0);
        for (const auto &[file, content] : std::as_const(m_moved)) {
            QVERIFY(!QFileInfo::exists(QFile::decodeName(m_base + file)));
            QCOMPARE(ReadTestFile(m_backup + '/' + file), content);
        }
        if (outcomeAnswer == mrAction)
            return;
        m_dialogs->shown.clear();
        Main::Step = 0;
        m_window->FormShow();
        QVERIFY(m_window->BtRestaurer->isVisible());
    }

    QByteArray journalInState() const
    {
        const QDir folder(QFile::decodeName(JournalFolder()));
        const QStringList names = folder.entryList({u"*_purge_*.csv"_s}, QDir::Files);
        return names.size() == 1 ? QFile::encodeName(folder.filePath(names.first())) : QByteArray();
    }

    RestoreDialog *restoreDialog() const
    {
        return m_window->findChild<RestoreDialog *>(QString(), Qt::FindDirectChildrenOnly);
    }

private Q_SLOTS:
    void init()
    {
        RenewWindowTestFolder(m_dir);
        m_base = QFile::encodeName(m_dir->path()) + "/Cabinet/";
        m_backup = QFile::encodeName(m_dir->path()) + "/Sauvegarde";
        m_dialogs = std::make_unique<TestDialogs>();
        m_moved.clear();
    }

    void cleanup()
    {
        m_window.reset();
        m_progress.reset();
        m_dialogs.reset();
        m_dir.reset();
    }

    // The journal is listed; the restore puts back byte for byte what it
    // can, and says why the rest stays: an occupied place, a line that
    // leads out of the base.
    void restoresAMovedPurge()
    {
        purgeWithMove();
        const QByteArray journal = journalInState();
        QVERIFY(!journal.isEmpty());
        // B's place is taken again meanwhile.
        QVERIFY(WriteTestFile(m_base + "Images/B.JPG", "nouveau"));
        // A line that leads out of the base.
        const QByteArray outside = QFile::encodeName(m_dir->path()) + "/Ailleurs/X.JPG";
        QVERIFY(WriteTestFile(m_backup + "/Images/X.JPG", "x"));
        JournalEntry refused;
        refused.time = QDateTime::currentDateTime();
        refused.phase = u"Images"_s;
        refused.action = JournalAction::Moved;
        refused.source = outside;
        refused.destination = m_backup + "/Images/X.JPG";
        refused.size = 1;
        QFile file(QFile::decodeName(journal));
        QVERIFY(file.open(QIODevice::Append));
        file.write(JournalLine(refused));
        file.close();

        m_window->BtRestaurer->click();
        RestoreDialog *dialog = restoreDialog();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->journals().size(), 1);
        QCOMPARE(dialog->journals().first().path, journal);
        QCOMPARE(dialog->journals().first().files, 4);
        QCOMPARE(dialog->journals().first().base, QFile::decodeName(m_base.chopped(1)));
        QCOMPARE(dialog->JournalView->rowCount(), 1);

        // What it would do, before anything moves.
        const QString preview = dialog->stepLines().join(u'\n');
        QVERIFY2(preview.contains(u"À remettre en place\u00A0: "_s + QFile::decodeName(m_backup) +
                                  u"/Images/A.JPG -> "_s + QFile::decodeName(m_base) +
                                  u"Images/A.JPG"_s),
                 qPrintable(preview));
        QVERIFY(preview.contains(u"Ignoré\u00A0: "_s + QFile::decodeName(m_base) +
                                 u"Images/B.JPG (emplacement d'origine occupé)"_s));
        QVERIFY(preview.contains(u"refusée\u00A0: "_s + QFile::decodeName(outside) +
                                 u" (hors de la base)"_s));
        QVERIFY(!QFileInfo::exists(QFile::decodeName(m_base + "Images/A.JPG")));
        QVERIFY(dialog->BtRestaurer->isEnabled());

        dialog->BtRestaurer->click();

        QVERIFY(!dialog->running());
        QCOMPARE(dialog->totals().restored, 2);
        QCOMPARE(dialog->totals().skipped, 2);
        QCOMPARE(ReadTestFile(m_base + "Images/A.JPG"), m_moved.at(0).second);
        QCOMPARE(ReadTestFile(m_base + "Images/C.JPG"), m_moved.at(2).second);
        QVERIFY(!QFileInfo::exists(QFile::decodeName(m_backup + "/Images/A.JPG")));
        QCOMPARE(ReadTestFile(m_base + "Images/B.JPG"), QByteArray("nouveau"));
        QCOMPARE(ReadTestFile(m_backup + "/Images/B.JPG"), m_moved.at(1).second);
        QVERIFY(!QFileInfo::exists(QFile::decodeName(outside)));
        const QString outcome = dialog->LTotaux->text();
        QVERIFY2(outcome.startsWith(RestoreTotalsText(dialog->totals(), false)),
                 qPrintable(outcome));
        QVERIFY(outcome.contains(u"Journal\u00A0: "_s));
        const QString steps = dialog->stepLines().join(u'\n');
        QVERIFY(steps.contains(u"(emplacement d'origine occupé)"_s));
        QVERIFY(steps.contains(u"(hors de la base)"_s));

        // Again: what came back reads "déjà en place".
        dialog->BtRestaurer->setEnabled(true);
        dialog->showJournal(0);
        QVERIFY(dialog->stepLines().join(u'\n').contains(
            u"Déjà en place\u00A0: "_s + QFile::decodeName(m_base) + u"Images/A.JPG"_s));
        dialog->BtAnnuler->click();
        QTRY_VERIFY(!restoreDialog());
    }

    // After a move, the outcome box offers "Restaurer…": it opens the restore
    // on that run's journal instead of asking whether to close, and the
    // restore puts every file back byte for byte.
    void restoreOfferedByTheOutcome()
    {
        purgeWithMove(mrAction);
        const QByteArray journal = journalInState();
        QVERIFY(!journal.isEmpty());
        QCOMPARE(m_dialogs->kinds(), (QStringList{u"MessageDlg"_s, u"MessageDlg"_s}));
        QCOMPARE(m_dialogs->shown.at(1).caption, MessageBoxCaption(mtInformation));
        QCOMPARE(m_dialogs->shown.at(1).buttons, (QStringList{u"Restaurer…"_s, u"OK"_s}));
        QVERIFY(m_window->isEnabled());

        RestoreDialog *dialog = restoreDialog();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->journals().value(dialog->JournalView->currentRow()).path, journal);
        QVERIFY(dialog->BtRestaurer->isEnabled());
        dialog->BtRestaurer->click();
        QCOMPARE(dialog->totals().restored, 3);
        for (const auto &[file, content] : std::as_const(m_moved))
            QCOMPARE(ReadTestFile(m_base + file), content);
    }

    // With the journal folder gone, the copy at the backup folder's root is
    // found by browsing to it.
    void findsTheBackupFoldersCopy()
    {
        purgeWithMove();
        QVERIFY(QDir(QFile::decodeName(JournalFolder())).removeRecursively());

        m_window->BtRestaurer->click();
        RestoreDialog *dialog = restoreDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->journals().size(), 0);
        QVERIFY(!dialog->BtRestaurer->isEnabled());
        m_dialogs->folderAnswers = {QFile::decodeName(m_backup)};
        dialog->BtParcourir->click();
        QCOMPARE(m_dialogs->kinds(), QStringList{u"Folder"_s});
        QCOMPARE(dialog->journals().size(), 1);
        QVERIFY(dialog->journals().first().path.startsWith(m_backup + '/'));
        QCOMPARE(dialog->journals().first().files, 3);
        dialog->BtRestaurer->click();
        QCOMPARE(dialog->totals().restored, 3);
        for (const auto &[file, content] : std::as_const(m_moved))
            QCOMPARE(ReadTestFile(m_base + file), content);
    }
};

QTEST_MAIN(TestRestoreWindow)
#include "tst_RestoreWindow.moc"
