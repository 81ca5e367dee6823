/*
 * Tests RealDialogs by opening its actual Qt dialogs and operating them from inside the modal
 * loop. A dialog call blocks until the dialog closes, so each test first schedules an action with
 * WhenOpen, then makes the call. The action reads what the dialog shows into the test's local
 * variables, then accepts or rejects it. Only after the call has returned does the test compare
 * those captures with the result and the output arguments.
 */
#include "app/OpenDialog.h"
#include "app/RealDialogs.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>

namespace {

// Once a modal dialog of type T is up, acts on it.
template <typename T> void WhenOpen(std::function<void(T *)> act)
{
    // The timer can fire only when an event loop runs, which here is the one the modal dialog
    // starts. The lambda holds its own copy of act, but whatever act captured by reference must
    // live until the dialog closes; the blocking call in each test ensures that.
    QTimer::singleShot(0, [act] {
        auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!dialog) {
            // The cast gives null both when no modal window is up yet and when the active one is
            // of another type. Either way the search starts again 10 ms later, without blocking
            // the event loop.
            QTimer::singleShot(10, [act] { WhenOpen<T>(act); });
            return;
        }
        act(dialog);
    });
}

} // namespace

class TestRealDialogs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs the function of the same name without "_data" once per row added here. The root
    // row is the exception to the rule in the name: "/" is nothing but a separator and must be
    // kept.
    void folderBrowserGivesTheFolderWithoutSeparator_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("expected");
        QTest::newRow("folder") << QStringLiteral("tmp-sub") << QStringLiteral("tmp-sub");
        QTest::newRow("root") << QStringLiteral("/") << QStringLiteral("/");
    }

    void folderBrowserGivesTheFolderWithoutSeparator()
    {
        QFETCH(QString, folder);
        QFETCH(QString, expected);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        // A relative row is created under the temporary folder. With a temporary folder /tmp/x,
        // "tmp-sub" is entered as /tmp/x/tmp-sub/ and expected back as /tmp/x/tmp-sub. The "/" row
        // is used unchanged.
        if (!folder.startsWith(QLatin1Char('/'))) {
            QVERIFY(QDir(root.path()).mkpath(folder));
            folder = root.filePath(folder) + QLatin1Char('/');
            expected = root.filePath(expected);
        }
        QString title;
        QString startFolder;
        WhenOpen<QFileDialog>([&, folder](QFileDialog *dialog) {
            title = dialog->windowTitle();
            startFolder = dialog->directory().absolutePath();
            // Entering the folder with nothing selected in it chooses the folder itself.
            dialog->setDirectory(folder);
            // QFileDialog makes accept() protected, so it is called by name through the
            // meta-object.
            QMetaObject::invokeMethod(dialog, "accept");
        });
        RealDialogs dialogs;
        QString directory;
        QVERIFY(
            dialogs.selectDirectory(QStringLiteral("Choisir un dossier :"), QString(), directory));
        QCOMPARE(directory, expected);
        QCOMPARE(title, QStringLiteral("Rechercher un dossier"));
        // With an empty second argument, browsing starts in the home folder.
        QCOMPARE(startFolder, QDir::homePath());
    }

    void cancelledFolderBrowserLeavesTheFolder()
    {
        WhenOpen<QFileDialog>([](QFileDialog *dialog) { dialog->reject(); });
        RealDialogs dialogs;
        // A non-empty starting value makes any write to the output argument on cancel visible.
        QString directory = QStringLiteral("/inchangé");
        QVERIFY(
            !dialogs.selectDirectory(QStringLiteral("Choisir un dossier :"), QString(), directory));
        QCOMPARE(directory, QStringLiteral("/inchangé"));
    }

    void openDialogOffersTheMarkerFileWhateverItsCase()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        // The first name differs from the filter's pattern only in case; the second must be
        // filtered out.
        for (const QString &name : {QStringLiteral("VORTANIX.VER"), QStringLiteral("autre.txt")}) {
            QFile file(root.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QStringList filters;
        QString title;
        QStringList offered;
        WhenOpen<QFileDialog>([&](QFileDialog *dialog) {
            filters = dialog->nameFilters();
            title = dialog->windowTitle();
            // The files that the dialog lists in its initial folder under its filter.
            auto *model = dialog->findChild<QFileSystemModel *>();
            // QFileSystemModel reads a folder in the background, so its row count starts at 0. The
            // wait keeps events running for up to 3 seconds; its result can be dropped because an
            // empty list fails the later comparison of the offered files.
            const QModelIndex folder = model->index(root.path());
            (void)QTest::qWaitFor([&] { return model->rowCount(folder) > 0; }, 3000);
            for (int row = 0; row < model->rowCount(folder); ++row)
                offered.append(model->index(row, 0, folder).data().toString());
            dialog->reject();
        });
        TOpenDialog settings;
        settings.Filter = QStringLiteral("Base Ostrivanel|Vortanix.ver");
        settings.InitialDir = root.path();
        RealDialogs dialogs;
        QVERIFY(!dialogs.executeOpenDialog(settings));
        QCOMPARE(settings.FileName, QString());
        // The "description|pattern" setting reaches Qt in its own form, "description (pattern)".
        QCOMPARE(filters, QStringList{QStringLiteral("Base Ostrivanel (Vortanix.ver)")});
        QCOMPARE(title, QStringLiteral("Ouvrir"));
        QCOMPARE(offered, QStringList{QStringLiteral("VORTANIX.VER")});
    }

    // The file dialogs' own labels put a no-break space before the colon;
    // the folder browser's instruction is the caller's text, as given.
    void fileDialogLabelsAreWrittenAsFrenchIs()
    {
        QStringList openLabels;
        WhenOpen<QFileDialog>([&](QFileDialog *dialog) {
            for (const QLabel *label : dialog->findChildren<QLabel *>()) {
                if (!label->text().isEmpty())
                    openLabels.append(label->text());
            }
            dialog->reject();
        });
        TOpenDialog settings;
        settings.Filter = QStringLiteral("Base Ostrivanel|Vortanix.ver");
        RealDialogs dialogs;
        QVERIFY(!dialogs.executeOpenDialog(settings));
        for (const char *text :
             {"Regarder dans\u00A0:", "Nom du fichier\u00A0:", "Fichiers de type\u00A0:"})
            QVERIFY2(openLabels.contains(QString::fromUtf8(text)),
                     qPrintable(openLabels.join(u'|')));
        // Finding the three expected labels does not exclude another one written with an ordinary
        // space, so every collected label is checked.
        for (const QString &text : std::as_const(openLabels))
            QVERIFY2(!text.contains(QStringLiteral(" :")), qPrintable(text));

        QStringList folderLabels;
        WhenOpen<QFileDialog>([&](QFileDialog *dialog) {
            for (const QLabel *label : dialog->findChildren<QLabel *>())
                folderLabels.append(label->text());
            dialog->reject();
        });
        QString directory;
        QVERIFY(
            !dialogs.selectDirectory(QStringLiteral("Choisir un dossier :"), QString(), directory));
        QVERIFY(folderLabels.contains(QStringLiteral("Choisir un dossier :")));
        QVERIFY2(folderLabels.contains(QStringLiteral("Dossier\u00A0:")),
                 qPrintable(folderLabels.join(u'|')));
    }

    void openDialogGivesTheChosenFile()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QFile marker(root.filePath(QStringLiteral("Vortanix.ver")));
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.close();
        WhenOpen<QFileDialog>([&](QFileDialog *dialog) {
            dialog->selectFile(marker.fileName());
            QMetaObject::invokeMethod(dialog, "accept");
        });
        TOpenDialog settings;
        settings.Filter = QStringLiteral("Base Ostrivanel|Vortanix.ver");
        settings.InitialDir = root.path();
        settings.AllowMultiSelect = true;
        RealDialogs dialogs;
        QVERIFY(dialogs.executeOpenDialog(settings));
        // Even with multiple selection allowed, a single choice fills both results: the path in
        // FileName and a one-element list in Files.
        QCOMPARE(settings.FileName, marker.fileName());
        QCOMPARE(settings.Files, QStringList{marker.fileName()});
    }

    void loginDialogAsksForUserAndPassword()
    {
        QString caption;
        QString database;
        QString prefilled;
        bool passwordMasked = false;
        WhenOpen<QDialog>([&](QDialog *dialog) {
            caption = dialog->windowTitle();
            // The widgets are looked up by object name, so these names must match those set in the
            // login dialog.
            database = dialog->findChild<QLabel *>(QStringLiteral("DatabaseName"))->text();
            auto *user = dialog->findChild<QLineEdit *>(QStringLiteral("UserName"));
            auto *password = dialog->findChild<QLineEdit *>(QStringLiteral("Password"));
            prefilled = user->text();
            // Three requirements share one flag: hidden password input and a limit of 31
            // characters on both fields.
            passwordMasked = password->echoMode() == QLineEdit::Password &&
                             password->maxLength() == 31 && user->maxLength() == 31;
            password->setText(QStringLiteral("secret"));
            // Return is sent to the dialog itself, which triggers its default button. The user
            // name is not edited, so the prefilled "sa" must come back.
            QTest::keyClick(dialog, Qt::Key_Return);
        });
        RealDialogs dialogs;
        QString userName = QStringLiteral("sa");
        QString password;
        QVERIFY(dialogs.login(QStringLiteral("DBSource_MSSQL"), userName, password));
        QCOMPARE(caption, QStringLiteral("Connexion base de données"));
        QCOMPARE(database, QStringLiteral("Base de données : DBSource_MSSQL"));
        QCOMPARE(prefilled, QStringLiteral("sa"));
        QVERIFY(passwordMasked);
        QCOMPARE(userName, QStringLiteral("sa"));
        QCOMPARE(password, QStringLiteral("secret"));
    }

    void cancelledLoginAnswersFalse()
    {
        // QDialog treats Escape as a rejection, so login must answer false.
        WhenOpen<QDialog>([](QDialog *dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
        RealDialogs dialogs;
        QString userName = QStringLiteral("sa");
        QString password;
        QVERIFY(!dialogs.login(QStringLiteral("DBSource_MSSQL"), userName, password));
        QCOMPARE(userName, QStringLiteral("sa"));
    }
};

QTEST_MAIN(TestRealDialogs)
#include "tst_RealDialogs.moc"
