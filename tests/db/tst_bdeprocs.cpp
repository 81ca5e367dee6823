/*
 * Checks GetEngineParam, SetEngineParam and ApplyEngineSettings through the values they return,
 * the errors they throw and the text they leave in the engine's store and the marker file. init()
 * gives each test an empty temporary folder and directs the engine to a store path in it, so a
 * test either writes its own store first or works on the stock one. Expected values are read back
 * from the store on disk, not through the functions under test alone. Many tests also check that
 * the engine is left as it was found, running or stopped, after success and after an error.
 */
#include "db/DatabaseError.h"
#include "db/IniFile.h"
#include "db/engine/BDEProcs.h"
#include "db/engine/ConfigStore.h"
#include "db/engine/Engine.h"
#include "fixtures/FileTree.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

namespace {

// Builds a store with just the four options that ApplyEngineSettings corrects. The arguments come
// in the same order as the results of engineValues(), so the two can be compared by position.
QByteArray storeText(const QString &localShare, const QString &maxFileHandles,
                     const QString &langDriver, const QString &paradoxLangDriver)
{
    return QStringLiteral("[\\SYSTEM\\INIT\\]\nLOCAL SHARE=%1\nMAXFILEHANDLES=%2\nLANGDRIVER=%3\n"
                          "\n[\\DRIVERS\\PARADOX\\INIT\\]\nLANGDRIVER=%4\n")
        .arg(localShare, maxFileHandles, langDriver, paradoxLangDriver)
        .toUtf8();
}

// A reference is the node path, with its closing backslash, then a semicolon and the option name.
// LANGDRIVER exists in two nodes, which is why two of these constants differ only in their path.
const QString LocalShare = QStringLiteral("\\SYSTEM\\INIT\\;LOCAL SHARE");
const QString MaxFileHandles = QStringLiteral("\\SYSTEM\\INIT\\;MAXFILEHANDLES");
const QString SystemLangDriver = QStringLiteral("\\SYSTEM\\INIT\\;LANGDRIVER");
const QString ParadoxLangDriver = QStringLiteral("\\DRIVERS\\PARADOX\\INIT\\;LANGDRIVER");

} // namespace

class TestBDEProcs : public QObject {
    Q_OBJECT

private:
    // Replacing it in init() deletes the previous tree, so no store or marker is carried over to
    // the next row.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_storePath;
    // Kept as encoded bytes with a closing slash, the form in which it is handed to
    // ApplyEngineSettings.
    QByteArray m_baseFolder;

    QString markerPath() const
    {
        return QFile::decodeName(m_baseFolder) + QStringLiteral("VORTANIX.VER");
    }
    // Loads the file anew on each call, so it sees what has been saved even while the engine is
    // running. The marker text "<absent>" keeps a missing field apart from an empty value, which
    // one of the corrections rows relies on.
    QString engineValue(const QString &node, const QString &name) const
    {
        for (const ConfigField &field :
             ConfigStore::Load(QFile::encodeName(m_storePath)).ReadNode(node)) {
            if (field.name == name)
                return field.value;
        }
        return QStringLiteral("<absent>");
    }
    QStringList engineValues() const
    {
        const QString system = QStringLiteral("\\SYSTEM\\INIT\\");
        return {engineValue(system, QStringLiteral("LOCAL SHARE")),
                engineValue(system, QStringLiteral("MAXFILEHANDLES")),
                engineValue(system, QStringLiteral("LANGDRIVER")),
                engineValue(QStringLiteral("\\DRIVERS\\PARADOX\\INIT\\"),
                            QStringLiteral("LANGDRIVER"))};
    }

private Q_SLOTS:
    // Runs before each row as well as before each plain test. The store file is not created here,
    // and referenceErrors() and markerKeyDecides() depend on that to see whether the engine was
    // started.
    void init()
    {
        Engine::Stop();
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_storePath = m_dir->filePath(QStringLiteral("engine.cfg"));
        qputenv("OSTRIVANEL_ENGINE_CFG", QFile::encodeName(m_storePath));
        // The marker and the store lie side by side in the temporary folder itself.
        m_baseFolder = QFile::encodeName(m_dir->path()) + "/";
    }

    // Also reached when a check has failed halfway, so an engine started by a test does not run on
    // into the next.
    void cleanup() { Engine::Stop(); }

    // A reference without a semicolon has a message of its own. The other rows have a well-formed
    // reference that matches nothing, and their message begins with the reference exactly as it
    // was passed.
    void referenceErrors_data()
    {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("message");

        const QString notFound = QStringLiteral(" entry was not found in configuration file");
        // Messages are compared whole, so the wording and the double blank must match to the
        // letter.
        QTest::newRow("no semicolon")
            << QStringLiteral("\\SYSTEM\\INIT\\LOCAL SHARE")
            << QStringLiteral("Invalid parameter passed to function.  There must be a semi-colon "
                              "delimited sting passed");
        QTest::newRow("empty option") << QStringLiteral("\\SYSTEM\\INIT\\;")
                                      << QStringLiteral("\\SYSTEM\\INIT\\;") + notFound;
        // Option names are matched with their letter case, so "local share" does not find LOCAL
        // SHARE.
        QTest::newRow("option in other case")
            << QStringLiteral("\\SYSTEM\\INIT\\;local share")
            << QStringLiteral("\\SYSTEM\\INIT\\;local share") + notFound;
        // The split is at the first semicolon, so the option looked for here is "LOCAL SHARE;",
        // which does not exist.
        QTest::newRow("second semicolon belongs to the option")
            << QStringLiteral("\\SYSTEM\\INIT\\;LOCAL SHARE;")
            << QStringLiteral("\\SYSTEM\\INIT\\;LOCAL SHARE;") + notFound;
        // Blanks are not trimmed, so the name searched for starts with a blank.
        QTest::newRow("option with blanks")
            << QStringLiteral("\\SYSTEM\\INIT\\; LOCAL SHARE")
            << QStringLiteral("\\SYSTEM\\INIT\\; LOCAL SHARE") + notFound;
        QTest::newRow("no such node") << QStringLiteral("\\NO\\NODE\\;LOCAL SHARE")
                                      << QStringLiteral("\\NO\\NODE\\;LOCAL SHARE") + notFound;
        QTest::newRow("empty node")
            << QStringLiteral(";LOCAL SHARE") << QStringLiteral(";LOCAL SHARE") + notFound;
    }

    void referenceErrors()
    {
        QFETCH(QString, reference);
        QFETCH(QString, message);
        const bool noSemicolon = !reference.contains(u';');

        // Preset so that a failed read can be seen to leave the caller's variable alone.
        QString value = QStringLiteral("before");
        try {
            GetEngineParam(reference, value);
            // QFAIL records the failure and returns from the test function. It throws nothing, so
            // the catch below cannot hide it.
            QFAIL("GetEngineParam did not fail");
        } catch (const EDatabaseError &error) {
            QCOMPARE(error.message(), message);
        }
        QCOMPARE(value, QStringLiteral("before"));
        QVERIFY(!Engine::IsRunning());
        // Without a ";" the engine is not even started, so its store is not created.
        QCOMPARE(QFile::exists(m_storePath), !noSemicolon);

        // In the rows with a semicolon the read above has already created the store, so the failed
        // write can be held against its bytes.
        const QByteArray storeBefore = readFile(m_storePath);
        try {
            SetEngineParam(reference, QStringLiteral("TRUE"));
            QFAIL("SetEngineParam did not fail");
        } catch (const EDatabaseError &error) {
            QCOMPARE(error.message(), message);
        }
        QVERIFY(!Engine::IsRunning());
        QCOMPARE(readFile(m_storePath), storeBefore);
    }

    void getAndSetKeepTheEngineAsTheyFoundIt_data()
    {
        QTest::addColumn<bool>("runningBefore");
        QTest::newRow("stopped") << false;
        QTest::newRow("running") << true;
    }

    // Each call must restore the engine's earlier state, so the state is checked after a
    // successful read and write and again after each kind of failure.
    void getAndSetKeepTheEngineAsTheyFoundIt()
    {
        QFETCH(bool, runningBefore);
        if (runningBefore)
            Engine::Start();

        QString value;
        GetEngineParam(LocalShare, value);
        // No store was written by this test, so FALSE is the stock value.
        QCOMPARE(value, QStringLiteral("FALSE"));
        QCOMPARE(Engine::IsRunning(), runningBefore);

        SetEngineParam(LocalShare, QStringLiteral("TRUE"));
        QCOMPARE(Engine::IsRunning(), runningBefore);
        GetEngineParam(LocalShare, value);
        QCOMPARE(value, QStringLiteral("TRUE"));

        // The option X does not exist, so this read fails after the engine has been started.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                                 GetEngineParam(QStringLiteral("\\SYSTEM\\INIT\\;X"), value));
        QCOMPARE(Engine::IsRunning(), runningBefore);
        // The store keeps one NAME=value per line, so a value with a line break would split the
        // entry. It is refused, and the value TRUE set earlier stays.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                                 SetEngineParam(LocalShare, QStringLiteral("A\nB")));
        QCOMPARE(Engine::IsRunning(), runningBefore);
        QCOMPARE(engineValue(QStringLiteral("\\SYSTEM\\INIT\\"), QStringLiteral("LOCAL SHARE")),
                 QStringLiteral("TRUE"));
    }

    // A node may hold the same option more than once. Reading 48 and then 60 returns 60, while
    // writing 200 changes both entries and leaves the line between them in place.
    void everyFieldOfTheNameIsHandled()
    {
        writeFile(m_storePath, "[\\SYSTEM\\INIT\\]\nMAXFILEHANDLES=48\nLANGDRIVER=x\n"
                               "MAXFILEHANDLES=60\n");
        QString value;
        GetEngineParam(MaxFileHandles, value);
        QCOMPARE(value, QStringLiteral("60")); // the last one read wins
        SetEngineParam(MaxFileHandles, QStringLiteral("200"));
        QCOMPARE(readFile(m_storePath),
                 QByteArray("[\\SYSTEM\\INIT\\]\nMAXFILEHANDLES=200\nLANGDRIVER=x\n"
                            "MAXFILEHANDLES=200\n"));
    }

    // 300 characters go in and must come back complete, so neither the write nor the read may use
    // a shorter fixed limit.
    void longValuesAreNotCut()
    {
        const QString value(300, u'v');
        SetEngineParam(SystemLangDriver, value);
        QString read;
        GetEngineParam(SystemLangDriver, read);
        QCOMPARE(read, value);
    }

    // The lists hold LOCAL SHARE, MAXFILEHANDLES, the system LANGDRIVER and the Paradox
    // LANGDRIVER. The rules shown are: FALSE in any letter case becomes TRUE, a number below 200
    // becomes 200, and both drivers become "intl".
    void corrections_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        auto values = [](const char *a, const char *b, const char *c, const char *d) {
            return QStringList{QString::fromLatin1(a), QString::fromLatin1(b),
                               QString::fromLatin1(c), QString::fromLatin1(d)};
        };
        QTest::newRow("stock") << values("FALSE", "48", "DBWINUS0", "ascii")
                               << values("TRUE", "200", "intl", "intl");
        // 199 lies just below the limit and is raised. INTL is rewritten in lower case.
        QTest::newRow("false lower case")
            << values("false", "199", "INTL", "intl") << values("TRUE", "200", "intl", "intl");
        QTest::newRow("false mixed case")
            << values("FaLsE", "-5", "intl", "INTL") << values("TRUE", "200", "intl", "intl");
        QTest::newRow("nothing to correct")
            << values("TRUE", "200", "intl", "intl") << values("TRUE", "200", "intl", "intl");
        // An empty LOCAL SHARE is not FALSE, so it stays. 512 is above the limit, which is a
        // minimum, so it is not lowered to 200.
        QTest::newRow("left alone")
            << values("", "512", "intl", "intl") << values("", "512", "intl", "intl");
        // $C8 is 12 * 16 + 8 = 200 and so not below the limit. The text keeps its hexadecimal
        // form.
        QTest::newRow("other text left alone")
            << values("NO", "$C8", "intl", "intl") << values("NO", "$C8", "intl", "intl");
        // $C7 is 199, one below the limit, and is replaced by the decimal text 200.
        QTest::newRow("hexadecimal below 200")
            << values("TRUE", "$C7", "intl", "intl") << values("TRUE", "200", "intl", "intl");
    }

    void corrections()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        const QByteArray store = storeText(before[0], before[1], before[2], before[3]);
        writeFile(m_storePath, store);
        // Value 1 turns the corrections on. Without this file ApplyEngineSettings would leave the
        // store alone.
        writeFile(markerPath(), "[Troubles]\r\nInitBDESettings=1\r\n");

        ApplyEngineSettings(m_baseFolder);

        QCOMPARE(engineValues(), after);
        // Where nothing needs correcting, the file must be identical byte for byte and not merely
        // hold equal values.
        if (before == after)
            QCOMPARE(readFile(m_storePath), store);
        QVERIFY(!Engine::IsRunning());
        // The key stays at 1 after the tuning, so the options are checked again at the next call.
        QCOMPARE(readFile(markerPath()), QByteArray("[Troubles]\r\nInitBDESettings=1\r\n"));
    }

    // All four options need correcting here, and the results must be in the file while the engine
    // is still running, not just after it stops.
    void correctionsLeaveARunningEngineRunning()
    {
        writeFile(m_storePath, storeText(QStringLiteral("FALSE"), QStringLiteral("1"),
                                         QStringLiteral("x"), QStringLiteral("y")));
        writeFile(markerPath(), "[Troubles]\r\nInitBDESettings=1\r\n");
        Engine::Start();
        ApplyEngineSettings(m_baseFolder);
        QVERIFY(Engine::IsRunning());
        QCOMPARE(engineValues(), (QStringList{QStringLiteral("TRUE"), QStringLiteral("200"),
                                              QStringLiteral("intl"), QStringLiteral("intl")}));
    }

    // The options are corrected one after the other and each is saved on its own. "many" cannot be
    // converted, so the work ends at the second option with the first already TRUE and both
    // drivers still at their old values.
    void notANumberStopsTheCorrections()
    {
        writeFile(m_storePath, storeText(QStringLiteral("false"), QStringLiteral("many"),
                                         QStringLiteral("DBWINUS0"), QStringLiteral("ascii")));
        writeFile(markerPath(), "[Troubles]\r\nInitBDESettings=1\r\n");
        try {
            ApplyEngineSettings(m_baseFolder);
            QFAIL("no conversion error");
        } catch (const EConvertError &error) {
            QCOMPARE(error.message(),
                     QString::fromUtf8("'many' n'est pas une valeur entière correcte"));
        }
        // The first correction was saved before the error and stays.
        QCOMPARE(engineValues(),
                 (QStringList{QStringLiteral("TRUE"), QStringLiteral("many"),
                              QStringLiteral("DBWINUS0"), QStringLiteral("ascii")}));
        // The engine was started for the corrections and must be stopped on the way out through
        // the exception too.
        QVERIFY(!Engine::IsRunning());
    }

    // The Paradox node exists but has no LANGDRIVER. That option comes last, so the three before
    // it are corrected first.
    void missingOptionStopsTheCorrections()
    {
        writeFile(m_storePath, "[\\SYSTEM\\INIT\\]\nLOCAL SHARE=FALSE\nMAXFILEHANDLES=48\n"
                               "LANGDRIVER=DBWINUS0\n[\\DRIVERS\\PARADOX\\INIT\\]\n");
        writeFile(markerPath(), "[Troubles]\r\nInitBDESettings=1\r\n");
        // The second attempt finds those three already corrected and must fail on the fourth
        // again: the error neither adds the option nor turns the tuning off.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                ApplyEngineSettings(m_baseFolder);
                QFAIL("no error for the missing option");
            } catch (const EDatabaseError &error) {
                QCOMPARE(error.message(),
                         ParadoxLangDriver +
                             QStringLiteral(" entry was not found in configuration file"));
            }
        }
        QCOMPARE(engineValues(), (QStringList{QStringLiteral("TRUE"), QStringLiteral("200"),
                                              QStringLiteral("intl"), QStringLiteral("<absent>")}));
        QVERIFY(!Engine::IsRunning());
    }

    // Tuning takes place for the value 1 alone. A key that is missing, empty, not a number or -1
    // is set to 0, while 0 and 2 are left as they are.
    void markerKeyDecides_data()
    {
        QTest::addColumn<QByteArray>("marker"); // null: no marker file
        QTest::addColumn<QByteArray>("markerAfter");
        QTest::addColumn<bool>("tuned");

        QTest::newRow("no marker file")
            << QByteArray() << QByteArray("[Troubles]\r\nInitBDESettings=0\r\n") << false;
        // The new section goes to the end of the file, and the existing lines keep their content
        // and order.
        QTest::newRow("key absent") << QByteArray("[DBKERNEL]\r\nDBType=1\r\n")
                                    << QByteArray("[DBKERNEL]\r\nDBType=1\r\n[Troubles]\r\n"
                                                  "InitBDESettings=0\r\n")
                                    << false;
        QTest::newRow("empty") << QByteArray("[Troubles]\r\nInitBDESettings=\r\n")
                               << QByteArray("[Troubles]\r\nInitBDESettings=0\r\n") << false;
        QTest::newRow("letters") << QByteArray("[Troubles]\r\nInitBDESettings=yes\r\n")
                                 << QByteArray("[Troubles]\r\nInitBDESettings=0\r\n") << false;
        QTest::newRow("minus one") << QByteArray("[Troubles]\r\nInitBDESettings=-1\r\n")
                                   << QByteArray("[Troubles]\r\nInitBDESettings=0\r\n") << false;
        QTest::newRow("zero") << QByteArray("[Troubles]\r\nInitBDESettings=0\r\n")
                              << QByteArray("[Troubles]\r\nInitBDESettings=0\r\n") << false;
        // 2 does not start the tuning, but as a proper number it is not reset to 0 either.
        QTest::newRow("two") << QByteArray("[Troubles]\r\nInitBDESettings=2\r\n")
                             << QByteArray("[Troubles]\r\nInitBDESettings=2\r\n") << false;
        // Section and key are found in lower case and the blanks around the 1 are ignored. Nothing
        // is written, so the blanks are still there afterwards.
        QTest::newRow("one") << QByteArray("[troubles]\r\ninitbdesettings= 1 \r\n")
                             << QByteArray("[troubles]\r\ninitbdesettings= 1 \r\n") << true;
    }

    void markerKeyDecides()
    {
        QFETCH(QByteArray, marker);
        QFETCH(QByteArray, markerAfter);
        QFETCH(bool, tuned);
        if (!marker.isNull())
            writeFile(markerPath(), marker);

        ApplyEngineSettings(m_baseFolder);

        QCOMPARE(readFile(markerPath()), markerAfter);
        // The engine is not touched unless the key asks for the tuning, so its
        // store is never created.
        QCOMPARE(QFile::exists(m_storePath), tuned);
        // No store was prepared, so in the tuned row these values are corrections of the stock
        // ones.
        if (tuned)
            QCOMPARE(engineValues(), (QStringList{QStringLiteral("TRUE"), QStringLiteral("200"),
                                                  QStringLiteral("intl"), QStringLiteral("intl")}));
        QVERIFY(!Engine::IsRunning());
    }

    // The absent key has to be written as 0, which the read-only mode prevents. The error must
    // name the marker's path, and the file must keep its content.
    void readOnlyMarkerWithoutTheKeyFails()
    {
        writeFile(markerPath(), "[DBKERNEL]\r\nDBType=1\r\n");
        // Mode 0444 does not stop root from writing, so this test has to run as an ordinary user.
        QVERIFY(chmod(QFile::encodeName(markerPath()).constData(), 0444) == 0);
        try {
            ApplyEngineSettings(m_baseFolder);
            QFAIL("the read-only marker file was written");
        } catch (const EIniFileException &error) {
            QCOMPARE(error.message(),
                     QString::fromUtf8("Impossible d'écrire dans ") + markerPath());
        }
        QCOMPARE(readFile(markerPath()), QByteArray("[DBKERNEL]\r\nDBType=1\r\n"));
    }
};

// No window is needed, so the main function creates a QCoreApplication. The .moc include must stay
// below the class it describes.
QTEST_GUILESS_MAIN(TestBDEProcs)
#include "tst_bdeprocs.moc"
