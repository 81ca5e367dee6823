/*
 * Runs the built program as a child process in a controlled environment and judges it by what
 * comes back: how it ended, its exit code and both output streams. One helper strips the
 * environment of every display setting; the tests start from it and, where needed, put a single
 * one back. Without a usable display the window must be refused with code 2 and one French
 * sentence on standard error, while the help must still be printed.
 */
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

using namespace Qt::StringLiterals;

// The real program started where there is no display at all.
class TestNoDisplay : public QObject {
    Q_OBJECT

private:
    // The test's environment without any way to a display; empty values count as none.
    static QProcessEnvironment withoutDisplay(bool emptyValues)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // QT_QPA_PLATFORM goes too: a value such as "offscreen" would let Qt start without any
        // display, and nothing would be refused.
        for (const QString &name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s}) {
            environment.remove(name);
            // The name comes back with an empty value, so the program finds the variable present
            // but with nothing in it.
            if (emptyValues)
                environment.insert(name, QString());
        }
        return environment;
    }

private Q_SLOTS:
    void windowWithoutDisplayIsRefusedInWords_data()
    {
        QTest::addColumn<bool>("emptyValues");
        QTest::newRow("variables unset") << false;
        QTest::newRow("variables empty") << true;
    }

    void windowWithoutDisplayIsRefusedInWords()
    {
        QFETCH(bool, emptyValues);
        QProcess program;
        program.setProcessEnvironment(withoutDisplay(emptyValues));
        program.start(QStringLiteral(OSTRIVANEL_PROGRAM), {});
        // False after 60 seconds or if the program never started, so one that opens a window and
        // waits fails here.
        QVERIFY(program.waitForFinished(60000));
        // Kept apart from the exit code because Qt aborts when no platform plugin loads, which
        // counts as a crash and not as a refusal.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 2);
        QCOMPARE(program.readAllStandardOutput(), QByteArray());
        const QString error = QString::fromUtf8(program.readAllStandardError());
        QCOMPARE(error, u"ostrivanel-purge: aucun affichage graphique n'est disponible (ni DISPLAY "
                        u"ni WAYLAND_DISPLAY)\u00A0; pour la ligne de commande, voir "
                        u"«\u00A0ostrivanel-purge --help\u00A0».\n"_s);
    }

    // DISPLAY set, and nothing there: a stale "ssh -X", a stopped Xvfb.
    void unreachableDisplayIsRefusedInWords_data()
    {
        QTest::addColumn<QString>("display");
        // A display number that no server holds: its socket is absent.
        int number = 471;
        // Goes up until both the socket and the lock file are absent: if X471 exists and nothing
        // of 472 does, the number is 472.
        while (QFile::exists(u"/tmp/.X11-unix/X%1"_s.arg(number)) ||
               QFile::exists(u"/tmp/.X%1-lock"_s.arg(number)))
            ++number;
        QTest::newRow("local socket") << u":%1"_s.arg(number);
        // A host name before the colon makes X use TCP, on port 6000 plus the display number: 6471
        // for display 471.
        QTest::newRow("forwarded over TCP") << u"127.0.0.1:%1.0"_s.arg(number);
    }
    void unreachableDisplayIsRefusedInWords()
    {
        QFETCH(QString, display);
        QProcess program;
        QProcessEnvironment environment = withoutDisplay(false);
        // Put in after the helper has cleared everything, so this is the only display setting that
        // the program sees.
        environment.insert(u"DISPLAY"_s, display);
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(OSTRIVANEL_PROGRAM), {});
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 2);
        QCOMPARE(program.readAllStandardOutput(), QByteArray());
        QCOMPARE(QString::fromUtf8(program.readAllStandardError()),
                 u"ostrivanel-purge: l'affichage graphique «\u00A0%1\u00A0» ne répond pas "
                 u"(DISPLAY)\u00A0; pour la ligne de commande, voir «\u00A0ostrivanel-purge "
                 u"--help\u00A0».\n"_s.arg(display));
    }

    // The command line needs no display.
    void commandLineWithoutDisplayStillWorks()
    {
        QProcess program;
        program.setProcessEnvironment(withoutDisplay(false));
        program.start(QStringLiteral(OSTRIVANEL_PROGRAM), {u"--help"_s});
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(program.readAllStandardOutput().contains("purge"));
    }
};

QTEST_GUILESS_MAIN(TestNoDisplay)
#include "tst_NoDisplay.moc"
