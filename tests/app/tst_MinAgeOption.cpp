#include "TestDialogs.h"
#include "WindowRig.h"
#include "app/FProgress.h"
#include "app/Main.h"
#include "db/BaseSetup.h"
#include "db/Session.h"
#include "fixtures/DemoBase.h"
#include "fixtures/FileTree.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace Qt::StringLiterals;

// "Conserver les fichiers modifiés depuis moins de … jours": off by default,
// kept from one session to the next, and a young file stays.
class TestMinAgeOption : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QByteArray m_base;
    std::unique_ptr<TestDialogs> m_dialogs;
    std::unique_ptr<TFMain> m_window;
    std::unique_ptr<TProgressDlg> m_progress;

    void openWindow()
    {
        ShowMainWindow(m_window, *m_dir);
        m_progress = std::make_unique<TProgressDlg>();
    }

private Q_SLOTS:
    void init()
    {
        RenewWindowTestFolder(m_dir);
        m_base = QFile::encodeName(m_dir->path()) + "/Cabinet/";
        m_dialogs = std::make_unique<TestDialogs>();
    }

    void cleanup()
    {
        m_window.reset();
        m_progress.reset();
        m_dialogs.reset();
        m_dir.reset();
    }

    void offByDefaultAndKept()
    {
        openWindow();
        QVERIFY(!m_window->CBMinAge->isChecked());
        QVERIFY(!m_window->SEMinAge->isEnabled());
        QCOMPARE(m_window->minAgeSeconds(), 0);
        // Nothing changed, nothing written.
        QVERIFY(!QFileInfo::exists(m_dir->path() + u"/config"_s));

        m_window->CBMinAge->setChecked(true);
        m_window->SEMinAge->setValue(7);
        QVERIFY(m_window->SEMinAge->isEnabled());
        QCOMPARE(m_window->minAgeSeconds(), 7 * 24 * 60 * 60);
        m_window.reset();
        m_progress.reset();

        openWindow();
        QVERIFY(m_window->CBMinAge->isChecked());
        QCOMPARE(m_window->SEMinAge->value(), 7);
        m_window->CBMinAge->setChecked(false);
        m_window.reset();
        m_progress.reset();
        openWindow();
        QVERIFY(!m_window->CBMinAge->isChecked());
        QCOMPARE(m_window->SEMinAge->value(), 7);
    }

    // A purge with the option keeps a file changed just now; without it, the
    // file goes. (A file's age counts its status change too, which a test
    // cannot set back: the option's own cut is tested with the disposal.)
    void youngFileStays_data()
    {
        QTest::addColumn<bool>("keepRecent");
        QTest::newRow("option ticked") << true;
        QTest::newRow("option off") << false;
    }
    void youngFileStays()
    {
        QFETCH(bool, keepRecent);
        BaseSpec spec;
        spec.files = {"Images/Recent.JPG"};
        QCOMPARE(WriteBase(m_base, spec), QString());

        openWindow();
        OpenOptionsPage(*m_window, *m_dir, m_base);
        m_window->CBImages->setChecked(true);
        m_window->CBMinAge->setChecked(keepRecent);
        m_window->SEMinAge->setValue(7);
        m_dialogs->messageAnswers = {mrYes, mrOk, mrNo};
        m_window->BtExecuterClick();

        QCOMPARE(QFileInfo::exists(QFile::decodeName(m_base + "Images/Recent.JPG")), keepRecent);
        QCOMPARE(m_dialogs->shown.at(1).text.section(u"\n\n"_s, 0, 0),
                 keepRecent ? u"Le programme n'a supprimé aucun fichier de votre base de données."_s
                            : u"Le programme a supprimé un fichier de votre base de données."_s);
    }
};

QTEST_MAIN(TestMinAgeOption)
#include "tst_MinAgeOption.moc"
