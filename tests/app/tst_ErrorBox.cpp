/*
 * Checks that an error thrown by a handler, or escaping an event that Qt delivers, ends up as one
 * box of kind "Error" with French text, and that the program keeps running afterwards. Each test
 * creates its TestDialogs object before provoking errors, then reads back the boxes recorded in
 * it. Errors come in by RunHandler, by events posted to a FailingObject, or by a real click whose
 * folder browser throws. The event tests depend on main having created an Application rather than
 * a plain Qt one.
 */
#include "TestDialogs.h"
#include "app/Application.h"
#include "app/Main.h"
#include "common/Exception.h"

#include <QTemporaryDir>
#include <QtTest>
#include <new>
#include <stdexcept>

namespace {

// An object whose handling of any event raises the error it was given.
class FailingObject : public QObject {
public:
    explicit FailingObject(std::function<void()> raise) : m_raise(std::move(raise)) {}
    int handled = 0;

    bool event(QEvent *event) override
    {
        // Qt may send the object other events of its own; those keep their normal handling, so
        // only the posted User events raise.
        if (event->type() != QEvent::User)
            return QObject::event(event);
        // Counted before the raise, because nothing after a throw runs and the tests wait on this
        // number.
        ++handled;
        m_raise();
        return true;
    }

private:
    std::function<void()> m_raise;
};

// Dialogs whose folder browser fails, as a handler's inner call might.
class FailingBrowser : public TestDialogs {
public:
    // Throws without touching the output path, so the calling click handler is left halfway
    // through.
    bool selectDirectory(const QString &, const QString &, QString &) override
    {
        throw Exception(QStringLiteral("Dossier inaccessible"));
    }
};

} // namespace

class TestErrorBox : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void handlerErrorsGoToTheDefaultErrorBox()
    {
        TestDialogs dialogs;
        bool after = false;
        RunHandler([] { throw Exception(QStringLiteral("Erreur de la base")); });
        RunHandler([] { throw std::runtime_error("plain failure"); });
        // Runs only if both earlier calls returned normally, so it shows that RunHandler lets
        // neither error out.
        RunHandler([&after] { after = true; });
        QVERIFY(after);
        QCOMPARE(dialogs.kinds(), QStringList({QStringLiteral("Error"), QStringLiteral("Error")}));
        QCOMPARE(dialogs.shown.at(0).caption,
                 QStringLiteral("Purge des données des bases Ostrivanel"));
        QCOMPARE(dialogs.shown.at(0).text, QStringLiteral("Erreur de la base"));
        // An Exception's text is shown as it stands, but a standard exception's what() is wrapped
        // in a French sentence. The space before the colon is a no-break one, so a plain space
        // would fail the comparison.
        QCOMPARE(dialogs.shown.at(1).text,
                 QStringLiteral("Erreur inattendue (erreur interne du programme\u00a0: plain "
                                "failure)."));
        QCOMPARE(dialogs.shown.at(0).buttons, QStringList{QStringLiteral("OK")});
    }

    void errorsEscapingEventsAreShownAndTheLoopGoesOn()
    {
        QVERIFY(dynamic_cast<Application *>(QCoreApplication::instance()));
        TestDialogs dialogs;
        FailingObject failing([] { throw Exception(QStringLiteral("Échec du traitement")); });
        // The event queue takes ownership of a posted event, hence the bare new. The second event
        // proves that delivery survives the first throw.
        QCoreApplication::postEvent(&failing, new QEvent(QEvent::User));
        QCoreApplication::postEvent(&failing, new QEvent(QEvent::User));
        QTRY_COMPARE(failing.handled, 2);
        QCOMPARE(dialogs.kinds(), QStringList({QStringLiteral("Error"), QStringLiteral("Error")}));
        QCOMPARE(dialogs.shown.at(1).text, QStringLiteral("Échec du traitement"));

        // A zero timer fires only once control is back in the event loop.
        bool timerRan = false;
        QTimer::singleShot(0, [&timerRan] { timerRan = true; });
        QTRY_VERIFY(timerRan);
    }

    // An error that is none of ours reaches the default error box in French,
    // never as a bare C++ type name, and the loop goes on.
    void unexpectedErrorsAreSaidInFrench_data()
    {
        // 0 throws std::bad_alloc, 1 a std::runtime_error, and 2 falls through to an int, which
        // has no what() to quote.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no memory left")
            << 0 << QStringLiteral("Erreur inattendue (mémoire insuffisante).");
        QTest::newRow("a library's own words")
            << 1 << QStringLiteral("Erreur inattendue (erreur interne du programme\u00a0: x).");
        QTest::newRow("of no known kind")
            << 2 << QStringLiteral("Erreur inattendue (erreur de nature inconnue).");
    }
    void unexpectedErrorsAreSaidInFrench()
    {
        QFETCH(int, kind);
        QFETCH(QString, expected);
        TestDialogs dialogs;
        FailingObject failing([kind] {
            if (kind == 0)
                throw std::bad_alloc();
            if (kind == 1)
                throw std::runtime_error("x");
            throw 42;
        });
        QCoreApplication::postEvent(&failing, new QEvent(QEvent::User));
        QTRY_COMPARE(failing.handled, 1);
        // Raises the same error by the second route, so each row expects two boxes with identical
        // text.
        RunHandler([kind] {
            if (kind == 0)
                throw std::bad_alloc();
            if (kind == 1)
                throw std::runtime_error("x");
            throw 42;
        });
        QCOMPARE(dialogs.kinds(), QStringList({QStringLiteral("Error"), QStringLiteral("Error")}));
        for (const TestDialogs::Shown &box : dialogs.shown) {
            QCOMPARE(box.text, expected);
            QVERIFY(!box.text.contains(QStringLiteral("std::")));
            QCOMPARE(box.caption, QStringLiteral("Purge des données des bases Ostrivanel"));
        }
        bool timerRan = false;
        QTimer::singleShot(0, [&timerRan] { timerRan = true; });
        QTRY_VERIFY(timerRan);
    }

    void aFailingClickLeavesTheWindowUsable()
    {
        // Declared before the window so that the directory, like the dialogs, outlives it.
        QTemporaryDir programDir;
        FailingBrowser dialogs;
        TFMain window(QFile::encodeName(programDir.path()) + '/');
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.LSource->setText(QStringLiteral("/srv/Cabinet/"));
        window.Button1Click();
        window.CheckBox1->setChecked(true);
        // Taken after the setup steps, so a later difference could come only from the failing
        // click.
        const QString before = window.Edit1->text();

        QTest::mouseClick(window.Button2, Qt::LeftButton);
        QCOMPARE(dialogs.kinds(), QStringList{QStringLiteral("Error")});
        QCOMPARE(dialogs.shown.first().text, QStringLiteral("Dossier inaccessible"));
        QCOMPARE(window.Edit1->text(), before);
        QVERIFY(window.isVisible());
        QVERIFY(window.isEnabled());

        // Queued before the click, since the question is asked while the click is being handled.
        dialogs.messageAnswers.append(mrNo);
        QTest::mouseClick(window.BtFermer, Qt::LeftButton);
        // The list still holds the earlier error, so two entries mean that closing added just the
        // question.
        QCOMPARE(dialogs.kinds(),
                 QStringList({QStringLiteral("Error"), QStringLiteral("MessageDlg")}));
    }
};

// The program's own application object, so that its event handling is the one tested.
int main(int argc, char *argv[])
{
    Application application(argc, argv);
    TestErrorBox test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ErrorBox.moc"
