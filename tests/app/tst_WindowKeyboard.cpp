#include "TestDialogs.h"
#include "app/FProgress.h"
#include "app/Main.h"
#include "db/engine/Engine.h"
#include "fixtures/DemoBase.h"
#include "fixtures/FileTree.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString Confirmation = u"Attention ! Vous allez supprimer les fichiers \"inexploités\" "
                             u"présents dans la base sélectionnée. Voulez-vous continuer ?"_s;
const QString CloseQuestion = u"Voulez-vous fermer le programme ?"_s;

// The letters of the demo base that no record names, and some it names.
const QList<QByteArray> UnusedLetters = {"Letters/L101.doc", "Letters/Lot/L1.doc",
                                         "Letters/Lot/L2.doc", "Letters/2005/L10.doc"};
const QList<QByteArray> UsedLetters = {"Letters/L100.doc", "Letters/l5.doc",
                                       "Letters/2005/03/L9.doc"};

// A key pressed where the keyboard is, as the user's keyboard would.
void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Keys come through the event loop, after what waits there.
    QCoreApplication::processEvents();
    QWidget *target = QApplication::focusWidget();
    if (!target)
        target = QApplication::activeWindow();
    QVERIFY2(target, "the keyboard reaches no window");
    QTest::keyClick(target, key, modifiers);
}

} // namespace

// The wizard from start to end without the mouse, on a real Paradox base:
// the dialogs' answers come from the test, everything else from keys.
class TestWindowKeyboard : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_root;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        qputenv("OSTRIVANEL_ENGINE_CFG", QFile::encodeName(m_root.filePath(u"engine.cfg"_s)));
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    }

    void cleanup() { Engine::Stop(); }

    void selectTickExecuteAnswerAndCloseWithKeysOnly()
    {
        QTemporaryDir work;
        QVERIFY(work.isValid());
        const QByteArray base = QFile::encodeName(work.path()) + "/Cabinet/";
        const QByteArray programFolder = QFile::encodeName(work.path()) + "/Program/";
        QCOMPARE(WriteDemoBase(base), QString());
        QVERIFY(QDir().mkpath(QFile::decodeName(programFolder)));

        TestDialogs dialogs;
        Main::Reset();
        TFMain window(programFolder);
        // As the program makes it: above the main window, owned by it.
        auto *progress = new TProgressDlg(&window);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        // The keyboard starts on the search button; Enter opens the dialog.
        QCOMPARE(QApplication::focusWidget(), window.SbRechercherSource);
        dialogs.openAnswers.append(QStringList{QFile::decodeName(base + "VORTANIX.VER")});
        Press(Qt::Key_Return);
        QCOMPARE(dialogs.kinds(), QStringList{u"Open"_s});
        QCOMPARE(Main::Step, 1);
        QCOMPARE(window.LSource->text(), QFile::decodeName(base));

        // The options page takes the keyboard to its first box: Space ticks
        // it, Tab and Space tick the images, Space again unticks them.
        QCOMPARE(QApplication::focusWidget(), window.CBLetters);
        Press(Qt::Key_Space);
        Press(Qt::Key_Tab);
        Press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), window.CBImages);
        Press(Qt::Key_Space);
        QVERIFY(window.CBImages->isChecked());
        Press(Qt::Key_Space);
        QVERIFY(window.CBLetters->isChecked());
        QVERIFY(!window.CBDocs->isChecked() && !window.CBImages->isChecked());
        QVERIFY(!window.CheckBox1->isChecked());

        // Enter executes: Yes to the question, OK to the outcome, No to closing.
        dialogs.messageAnswers = {mrYes, mrOk, mrNo};
        Press(Qt::Key_Return);
        QCOMPARE(dialogs.kinds(),
                 (QStringList{u"Open"_s, u"MessageDlg"_s, u"MessageDlg"_s, u"MessageDlg"_s}));
        QCOMPARE(dialogs.shown.at(1).text, Confirmation);
        QCOMPARE(dialogs.shown.at(2).caption, u"Information"_s);
        QVERIFY2(dialogs.shown.at(2).text.startsWith(
                     u"Le programme a supprimé 4 fichiers de votre base de données."_s),
                 qPrintable(dialogs.shown.at(2).text));
        QCOMPARE(dialogs.shown.at(3).text, CloseQuestion);
        for (const QByteArray &name : UnusedLetters)
            QVERIFY2(!PathExists(base + name), name.constData());
        for (const QByteArray &name : UsedLetters)
            QVERIFY2(PathExists(base + name), name.constData());
        QVERIFY(window.isVisible());
        QVERIFY(window.isEnabled());
        QVERIFY(!progress->isVisible());

        // Alt+F and Yes close the program.
        dialogs.messageAnswers = {mrYes};
        Press(Qt::Key_F, Qt::AltModifier);
        QTRY_VERIFY(!window.isVisible());
        QCOMPARE(dialogs.shown.last().text, CloseQuestion);
        QVERIFY(dialogs.messageAnswers.isEmpty());
    }
};

QTEST_MAIN(TestWindowKeyboard)
#include "tst_WindowKeyboard.moc"
