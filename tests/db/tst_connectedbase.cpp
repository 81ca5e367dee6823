#include "db/ConnectedBase.h"
#include "db/Session.h"
#include "db/engine/EngineSession.h"
#include "fixtures/DemoBase.h"
#include "fixtures/FileTree.h"
#include "fixtures/TestFolders.h"

#include <QDir>
#include <QTest>

using namespace Qt::StringLiterals;

// A base connected for one command: connected when made, let go when
// destroyed whatever happened, and a run without writes leaves every file as
// it was, connected or not.
class TestConnectedBase : public QObject {
    Q_OBJECT

private:
    PerTestFolder m_temp;
    QByteArray m_base;
    QByteArray m_program;

    ConnectedBase::Settings settings(bool writes, const QByteArray &base) const
    {
        ConnectedBase::Settings settings;
        settings.programFolder = m_program;
        settings.baseFolder = base;
        settings.writesAllowed = writes;
        return settings;
    }

    // The program folder's own lock files present.
    QList<QByteArray> programLockFiles() const
    {
        QList<QByteArray> present;
        for (const QByteArray &name : ProgramLockFileNames()) {
            if (PathExists(m_program + name))
                present.append(name);
        }
        return present;
    }

private Q_SLOTS:
    void init()
    {
        m_temp.renew();
        m_base = m_temp.nativePath() + "/Base/";
        m_program = m_temp.nativePath() + "/program/";
        QVERIFY(QDir().mkpath(QFile::decodeName(m_program)));
        QCOMPARE(WriteDemoBase(m_base), QString());
    }
    void cleanup() { m_temp.drop(); }

    void connectedThenLetGo_data()
    {
        QTest::addColumn<bool>("writes");
        QTest::newRow("run") << true;
        QTest::newRow("dry run") << false;
    }
    void connectedThenLetGo()
    {
        QFETCH(bool, writes);
        const QList<QByteArray> before = ListTree(m_temp.nativePath());
        Session session;
        QStringList stages;
        QList<QByteArray> during;
        {
            ConnectedBase::Settings wanted = settings(writes, m_base);
            wanted.status = [&stages](const QString &text) { stages.append(text); };
            ConnectedBase base(session, wanted);
            QVERIFY2(base.connected(), qPrintable(base.result().error));
            QCOMPARE(base.result().step, BaseConnectStep::Done);
            QVERIFY(base.result().versionHundredths > 0);
            QVERIFY(!stages.isEmpty());
            base.table().setTableName(u"Images"_s);
            base.table().Open();
            QVERIFY(base.table().Active());
            // Connecting without writes wrote nothing.
            if (!writes)
                QCOMPARE(ListTree(m_temp.nativePath()), before);
            // The program's lock files, as the engine leaves them while it works.
            for (const QByteArray &name : ProgramLockFileNames())
                QVERIFY(WriteTestFile(m_program + name, "lock"));
            during = ListTree(m_temp.nativePath());
        }
        // Let go: a run removes the program's lock files; a dry run touches none.
        QCOMPARE(programLockFiles(), writes ? QList<QByteArray>() : ProgramLockFileNames());
        if (!writes)
            QCOMPARE(ListTree(m_temp.nativePath()), during);
    }

    // A folder that holds no base: not connected, and let go all the same.
    void noBaseIsLetGoToo_data() { connectedThenLetGo_data(); }
    void noBaseIsLetGoToo()
    {
        QFETCH(bool, writes);
        const QByteArray empty = m_temp.nativePath() + "/Empty/";
        QVERIFY(QDir().mkpath(QFile::decodeName(empty)));
        const QList<QByteArray> before = ListTree(m_temp.nativePath());
        Session session;
        {
            ConnectedBase base(session, settings(writes, empty));
            QVERIFY(!base.connected());
            QCOMPARE(base.result().step, BaseConnectStep::SetUp);
        }
        QCOMPARE(programLockFiles(), QList<QByteArray>());
        if (!writes)
            QCOMPARE(ListTree(m_temp.nativePath()), before);
    }
};

QTEST_GUILESS_MAIN(TestConnectedBase)
#include "tst_connectedbase.moc"
