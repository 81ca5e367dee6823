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
    WindowTestState<> m_state;

private Q_SLOTS:
    void init() { m_state.renew(); }
    void cleanup() { m_state.drop(); }

    void offByDefaultAndKept()
    {
        m_state.showWindow();
        QVERIFY(!m_state.window->CBMinAge->isChecked());
        QVERIFY(!m_state.window->SEMinAge->isEnabled());
        QCOMPARE(m_state.window->minAgeSeconds(), 0);
        // Nothing changed, nothing written.
        QVERIFY(!QFileInfo::exists(m_state.dir->path() + u"/config"_s));

        m_state.window->CBMinAge->setChecked(true);
        m_state.window->SEMinAge->setValue(7);
        QVERIFY(m_state.window->SEMinAge->isEnabled());
        QCOMPARE(m_state.window->minAgeSeconds(), 7 * 24 * 60 * 60);
        m_state.window.reset();
        m_state.progress.reset();

        m_state.showWindow();
        QVERIFY(m_state.window->CBMinAge->isChecked());
        QCOMPARE(m_state.window->SEMinAge->value(), 7);
        m_state.window->CBMinAge->setChecked(false);
        m_state.window.reset();
        m_state.progress.reset();
        m_state.showWindow();
        QVERIFY(!m_state.window->CBMinAge->isChecked());
        QCOMPARE(m_state.window->SEMinAge->value(), 7);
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
        QCOMPARE(WriteBase(m_state.base, spec), QString());

        m_state.showWindow();
        QVERIFY(OpenOptionsPage(*m_state.window, m_state.programFolder(), m_state.base));
        m_state.window->CBImages->setChecked(true);
        m_state.window->CBMinAge->setChecked(keepRecent);
        m_state.window->SEMinAge->setValue(7);
        m_state.dialogs->messageAnswers = {mrYes, mrOk, mrNo};
        m_state.window->BtExecuterClick();

        QCOMPARE(QFileInfo::exists(QFile::decodeName(m_state.base + "Images/Recent.JPG")),
                 keepRecent);
        QCOMPARE(m_state.dialogs->shown.at(1).text.section(u"\n\n"_s, 0, 0),
                 keepRecent ? u"Le programme n'a supprimé aucun fichier de votre base de données."_s
                            : u"Le programme a supprimé un fichier de votre base de données."_s);
    }
};

QTEST_MAIN(TestMinAgeOption)
#include "tst_MinAgeOption.moc"
