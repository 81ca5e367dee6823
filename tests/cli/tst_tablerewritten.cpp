#include "ProgramRun.h"
#include "fixtures/DemoBase.h"
#include "fixtures/SecondProcess.h"
#include "fixtures/TestFolders.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QByteArray Program = QByteArrayLiteral(OSTRIVANEL_PROGRAM);

constexpr int kReferenced = 4000;
constexpr int kUnreferenced = 200;

QByteArray referencedImage(int n)
{
    return "Images/IMG" + QByteArray::number(n) + ".JPG";
}

QByteArray unreferencedImage(int n)
{
    return "Images/OLD" + QByteArray::number(n) + ".JPG";
}

} // namespace

// Another program rewrites the images table by cutting it and writing its
// blocks again, as a pack or repair tool does, all through a purge: no image
// that a row names is ever disposed of; the run purges exactly the
// unreferenced images, or stops before any file goes and says why.
class TestTableRewritten : public QObject {
    Q_OBJECT

private:
    PerTestFolder m_template;
    PerTestFolder m_temp;
    QByteArray m_root;
    QByteArray m_base;

private Q_SLOTS:
    // The base is written once, then copied for each case: pxlib takes its
    // time over thousands of rows.
    void initTestCase()
    {
        m_template.renew();
        BaseSpec spec;
        for (int n = 0; n < kReferenced; ++n) {
            spec.images.append(QStringLiteral("IMG%1.JPG").arg(n));
            spec.files.append(referencedImage(n));
        }
        for (int n = 0; n < kUnreferenced; ++n)
            spec.files.append(unreferencedImage(n));
        const QString error = WriteBase(m_template.nativePath() + "/Cabinet", spec);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    void cleanupTestCase() { m_template.drop(); }

    void init()
    {
        m_temp.renew();
        m_root = m_temp.nativePath();
        m_base = m_root + "/Cabinet";
        QVERIFY(QDir().mkpath(QFile::decodeName(m_root + "/home")));
        QProcess copy;
        copy.start(u"cp"_s, {u"-a"_s, m_template.path() + u"/Cabinet"_s, m_temp.path()});
        QVERIFY(copy.waitForFinished(60000) && copy.exitCode() == 0);
    }
    void cleanup() { m_temp.drop(); }

    void purgeWhileTheTableIsRewritten_data()
    {
        QTest::addColumn<QStringList>("writer");
        QTest::addColumn<bool>("mayFinish");
        // Cut, then written again header first: the file never agrees with its header.
        QTest::newRow("cut and written, no pause")
            << QStringList{u"--by"_s, u"truncate"_s} << false;
        QTest::newRow("cut and written, 2 ms a kilobyte")
            << QStringList{u"--by"_s, u"truncate"_s, u"--pause"_s, u"2000"_s} << false;
        // A smaller table whole between two blocks, each left alone a while.
        QTest::newRow("grown, no pause") << QStringList{u"--by"_s, u"grow"_s} << false;
        QTest::newRow("grown, 60 ms a step")
            << QStringList{u"--by"_s, u"grow"_s, u"--pause"_s, u"60000"_s} << false;
        // At rest between two rewrites: the run may go through.
        QTest::newRow("cut and written, at rest 150 ms between")
            << QStringList{u"--by"_s, u"truncate"_s, u"--gap"_s, u"150"_s} << true;
        QTest::newRow("cut and written, at rest 400 ms between")
            << QStringList{u"--by"_s, u"truncate"_s, u"--gap"_s, u"400"_s} << true;
    }
    void purgeWhileTheTableIsRewritten()
    {
        QFETCH(QStringList, writer);
        QFETCH(bool, mayFinish);
        TableWriter rewriter(u"same"_s, QFile::decodeName(m_base + "/Images.db"), true, writer);
        QVERIFY2(rewriter.isWriting(), qPrintable(rewriter.errors()));

        QElapsedTimer timer;
        timer.start();
        QProcessEnvironment env = ProgramEnvironment(m_root);
        env.insert(u"OSTRIVANEL_TABLE_WAIT_MS"_s, u"3000"_s);
        const ProgramRun run =
            RunProgram(Program, {"purge", m_base, "--images", "--yes", "--force"}, env, m_root);
        const qint64 elapsed = timer.elapsed();
        const QList<int> last = rewriter.finish();
        QCOMPARE(last.size(), 2);

        int referencedLost = 0;
        for (int n = 0; n < kReferenced; ++n)
            referencedLost += PathExists(m_base + '/' + referencedImage(n)) ? 0 : 1;
        int unreferencedLeft = 0;
        for (int n = 0; n < kUnreferenced; ++n)
            unreferencedLeft += PathExists(m_base + '/' + unreferencedImage(n)) ? 1 : 0;
        qInfo("status %d in %lld ms, %d rewrites; referenced lost %d, unreferenced left %d",
              run.status, elapsed, last[1], referencedLost, unreferencedLeft);
        QCOMPARE(referencedLost, 0);
        if (run.status == 0) {
            QVERIFY2(mayFinish, qPrintable(run.err));
            QCOMPARE(unreferencedLeft, 0);
        } else {
            QCOMPARE(run.status, 1);
            QVERIFY2(run.err.contains(u"La table Images est en cours de modification par un "
                                      u"autre poste"_s),
                     qPrintable(run.err));
            QVERIFY2(!run.err.contains(u"endommagée"_s), qPrintable(run.err));
            QCOMPARE(unreferencedLeft, kUnreferenced);
        }
    }
};

QTEST_GUILESS_MAIN(TestTableRewritten)
#include "tst_tablerewritten.moc"
