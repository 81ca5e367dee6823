/*
 * Prepares a Session for a program folder and checks which folders it then reports and which files
 * are gone. The tests that prepare one work in a temporary folder of their own, call
 * PrepareEngineSession once, then read NetFileDir and PrivateDir back or look at the disk. A
 * private folder has to be set before that call, which either leaves it alone or replaces it with
 * the program folder.
 */
#include "db/Session.h"
#include "db/engine/EngineSession.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestEngineSession : public QObject {
    Q_OBJECT

private:
    static QByteArray Bytes(const QString &path) { return QFile::encodeName(path); }

private Q_SLOTS:
    void privateFolderFollowsTheProgramFolder_data()
    {
        QTest::addColumn<QString>("privateFolder"); // below the temporary folder; "-" for empty
        QTest::addColumn<QString>("programFolder"); // below the temporary folder, with "/"
        QTest::addColumn<bool>("privateSet");

        // Neither the case of plain letters nor a missing final separator makes a folder
        // different, so "app" stays although "APP/" was given.
        QTest::newRow("other case, no separator")
            << QStringLiteral("app") << QStringLiteral("APP/") << false;
        QTest::newRow("same text") << QStringLiteral("app/") << QStringLiteral("app/") << false;
        QTest::newRow("accented letters alike, plain letters in other case")
            << QStringLiteral("Cabinet-é") << QStringLiteral("CABINET-é/") << false;
        // Case is ignored for plain letters alone: "é" and "É/" count as two folders, so the
        // private folder is replaced.
        QTest::newRow("accented letter in other case")
            << QStringLiteral("é") << QStringLiteral("É/") << true;
        QTest::newRow("empty private folder")
            << QStringLiteral("-") << QStringLiteral("app/") << true;
        QTest::newRow("another folder")
            << QStringLiteral("ailleurs") << QStringLiteral("app/") << true;
    }

    void privateFolderFollowsTheProgramFolder()
    {
        QFETCH(QString, privateFolder);
        QFETCH(QString, programFolder);
        QFETCH(bool, privateSet);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString base = root.path() + QLatin1Char('/');
        QDir dir(root.path());
        QVERIFY(dir.mkpath(programFolder));
        Session session;
        QString initial;
        if (privateFolder != QLatin1String("-")) {
            QVERIFY(dir.mkpath(privateFolder));
            initial = base + privateFolder;
            session.setPrivateDir(initial);
        }

        PrepareEngineSession(session, Bytes(base + programFolder));

        QCOMPARE(session.NetFileDir(), base + programFolder);
        // A private folder that is kept also keeps its text: "app" must not come back as "APP/".
        QCOMPARE(session.PrivateDir(), privateSet ? base + programFolder : initial);
    }

    void aPrivateFolderThatCannotBeSetIsDroppedSilently()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        Session session;
        session.setPrivateDir(root.path());
        // This folder is never created. NetFileDir takes it all the same, while PrivateDir keeps
        // its earlier value and no exception comes out.
        const QByteArray missing = Bytes(root.path()) + "/missing/";
        PrepareEngineSession(session, missing);
        QCOMPARE(session.NetFileDir(), QFile::decodeName(missing));
        QCOMPARE(session.PrivateDir(), root.path());
    }

    void staleLockFilesGo()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QStringList names = {QStringLiteral("PARADOX.LCK"), QStringLiteral("PDOXUSRS.LCK"),
                                   QStringLiteral("PDOXUSRS.NET")};
        // Lock files are matched in exact case, so "Pdoxusrs.net" survives while PDOXUSRS.NET
        // goes.
        const QStringList kept = {QStringLiteral("Pdoxusrs.net"), QStringLiteral("PARADOX.DB")};
        for (const QString &name : names + kept) {
            QFile file(root.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        Session session;
        PrepareEngineSession(session, Bytes(root.path()) + '/');
        for (const QString &name : names)
            QVERIFY2(!QFile::exists(root.filePath(name)), qPrintable(name));
        for (const QString &name : kept)
            QVERIFY2(QFile::exists(root.filePath(name)), qPrintable(name));
    }

    void lockFileNamesInTheirOrder()
    {
        // The comparison goes element by element, so a changed order fails as well as a changed
        // name.
        QCOMPARE(ProgramLockFileNames(),
                 QList<QByteArray>({"PARADOX.LCK", "PDOXUSRS.LCK", "PDOXUSRS.NET"}));
    }
};

QTEST_GUILESS_MAIN(TestEngineSession)
#include "tst_enginesession.moc"
