/*
 * Tests how lock files held by a second process are detected, spared by the removal steps and put
 * into words for the user. init gives each test fresh program and base folders; a test then writes
 * lock files, lets a LockHolder take one in a given way, and calls the probe, the removal or the
 * set-up code. The holder has to be ready before the call under test and alive until after it,
 * otherwise the file counts as free. Column names in the _data methods must match the QFETCH
 * variables.
 */
#include "db/BaseSetup.h"
#include "db/Database.h"
#include "db/Session.h"
#include "db/engine/BaseInUse.h"
#include "db/engine/Engine.h"
#include "db/engine/EngineSession.h"
#include "db/engine/LockFileProbe.h"
#include "db/engine/LockFiles.h"
#include "fixtures/SecondProcess.h"
#include "fixtures/TestFolders.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QStringList kKinds = {u"open"_s, u"ofd"_s, u"posix"_s, u"flock"_s};
// The order matters: heldLockFileStays picks names by index, so 0 is PARADOX.LCK, 1 is
// PDOXUSRS.LCK and 2 is PDOXUSRS.NET.
const QStringList kNames = {u"PARADOX.LCK"_s, u"PDOXUSRS.LCK"_s, u"PDOXUSRS.NET"_s};

// Creates the file or empties an existing one, then writes the content. A short write counts as
// failure too: the default "lock" must report 4 bytes.
bool writeFile(const QString &path, const QByteArray &content = "lock")
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(content) == content.size();
}

// Uses lstat, so a symbolic link would give its own inode, not that of its target. Returns 0 when
// the path cannot be examined.
ino_t inodeOf(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// Encodes the path to the bytes the file system uses before probing. probeOfWhatNobodyLocks has a
// local variable of the same name and therefore calls this as ::held.
bool held(const QString &path)
{
    return LockFileHeld(QFile::encodeName(path));
}

// LockFileHeld as the user nobody sees it: no lease on a file it does not own.
QStringList probedAsNobody(const QStringList &paths)
{
    QProcess probe;
    probe.start(QStringLiteral(OSTRIVANEL_LOCK_HOLDER), QStringList{u"probe-as-nobody"_s} + paths);
    // A failed start, more than 60 seconds or a nonzero exit code gives one "failed: " entry with
    // the error output. It equals neither "held" nor "free", so the caller's comparison fails and
    // shows the reason.
    if (!probe.waitForFinished(60000) || probe.exitCode() != 0)
        return {u"failed: "_s + QString::fromLocal8Bit(probe.readAllStandardError())};
    return QString::fromLatin1(probe.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

// Lock files that another program holds stay where they are; the others go.
// The other program is a real second process holding the file the way Samba
// or Wine hold a Windows client's lock files.
class TestLockFiles : public QObject {
    Q_OBJECT

private:
    PerTestFolder m_temp;
    QString m_program; // both end with "/"
    QString m_base;

private Q_SLOTS:
    // Runs before each data row. The engine is stopped before the folder is renewed, so it does
    // not keep running on a previous row's folder, and the configuration path is set again because
    // it lies inside that folder.
    void init()
    {
        Engine::Stop();
        m_temp.renew();
        m_program = m_temp.path() + u"/program/"_s;
        m_base = m_temp.path() + u"/base/"_s;
        QVERIFY(QDir().mkpath(m_program));
        QVERIFY(QDir().mkpath(m_base));
        qputenv("OSTRIVANEL_ENGINE_CFG", QFile::encodeName(m_temp.path() + u"/engine.cfg"_s));
    }
    void cleanup()
    {
        Engine::Stop();
        m_temp.drop();
    }

    void probeSeesEveryKindOfHold_data()
    {
        QTest::addColumn<QString>("kind");
        for (const QString &kind : kKinds)
            QTest::newRow(qPrintable(kind)) << kind;
    }
    // Probes the same file before, during and after the hold. The free results on both sides show
    // that the hold, and not the file's presence, makes the answer true.
    void probeSeesEveryKindOfHold()
    {
        QFETCH(QString, kind);
        const QString path = m_program + u"PDOXUSRS.NET"_s;
        QVERIFY(writeFile(path));
        QVERIFY(!held(path));
        {
            LockHolder holder(kind, path);
            QVERIFY2(holder.isReady(), qPrintable(holder.errors()));
            QVERIFY(held(path));
            // Probing takes nothing away from the holder, and says the same again.
            QVERIFY(held(path));
            QVERIFY(holder.release());
        }
        QVERIFY(!held(path));
    }

    void probeOfWhatNobodyLocks_data()
    {
        QTest::addColumn<QString>("entry"); // what stands at the lock file's name
        QTest::addColumn<bool>("held");
        QTest::newRow("absent") << u"absent"_s << false;
        QTest::newRow("file") << u"file"_s << false;
        QTest::newRow("folder") << u"folder"_s << false;
        QTest::newRow("link to a held file") << u"link"_s << false;
        QTest::newRow("in a missing folder") << u"missing folder"_s << false;
    }
    // The target is held with flock in every row, but only the link row leads to it. A probe that
    // followed the link would answer true there, while false is expected for the link itself.
    void probeOfWhatNobodyLocks()
    {
        QFETCH(QString, entry);
        QFETCH(bool, held);
        QString path = m_program + u"PARADOX.LCK"_s;
        const QString target = m_program + u"target"_s;
        QVERIFY(writeFile(target));
        LockHolder holder(u"flock"_s, target);
        QVERIFY2(holder.isReady(), qPrintable(holder.errors()));
        if (entry == u"file"_s)
            QVERIFY(writeFile(path));
        else if (entry == u"folder"_s)
            QVERIFY(QDir().mkpath(path));
        else if (entry == u"link"_s)
            QVERIFY(QFile::link(target, path));
        else if (entry == u"missing folder"_s)
            path = m_program + u"missing/PARADOX.LCK"_s;
        QCOMPARE(::held(path), held);
    }

    // Where no lease can be had (another user's file, as here for nobody, or
    // a network file system), the lock probes still see every lock; a plain
    // open is then out of sight, and a file that cannot be probed stays.
    void probeWithoutLease_data()
    {
        QTest::addColumn<QString>("kind"); // "unreadable": no holder, no read permission
        QTest::addColumn<QString>("expected");
        QTest::newRow("ofd") << u"ofd"_s << u"held"_s;
        QTest::newRow("posix") << u"posix"_s << u"held"_s;
        QTest::newRow("flock") << u"flock"_s << u"held"_s;
        QTest::newRow("open") << u"open"_s << u"free"_s;
        QTest::newRow("none") << u"none"_s << u"free"_s;
        QTest::newRow("unreadable") << u"unreadable"_s << u"held"_s;
    }
    void probeWithoutLease()
    {
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        if (::geteuid() != 0)
            QSKIP("Needs root, to become nobody");
        const QString path = m_program + u"PARADOX.LCK"_s;
        QVERIFY(writeFile(path));
        // The user nobody has to pass through both folders to reach the file; otherwise the probe
        // would stop at a folder and the row would say nothing about the lock.
        for (const QString &folder : {m_temp.path(), m_program})
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
        // Mode 0644 lets nobody read the file, 0600 shuts it out. In the second case the answer
        // must be "held" although no holder exists.
        QVERIFY(::chmod(QFile::encodeName(path).constData(),
                        kind == u"unreadable"_s ? 0600 : 0644) == 0);
        // Declared outside the condition so that a holder lives until the probe has finished; it
        // stays null for "none" and "unreadable".
        std::unique_ptr<LockHolder> holder;
        if (kind != u"none"_s && kind != u"unreadable"_s) {
            holder = std::make_unique<LockHolder>(kind, path);
            QVERIFY2(holder->isReady(), qPrintable(holder->errors()));
        }
        QCOMPARE(probedAsNobody({path}), QStringList{expected});
    }

    // Each lock kind on each lock file at each of the three moments: the
    // held file stays (the very file, not a new one of that name), the
    // others of that moment go, in the moment's order, without a word.
    void heldLockFileStays_data()
    {
        QTest::addColumn<QString>("moment");
        QTest::addColumn<QString>("folder"); // of the held file: "program" or "base"
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        // Set-up lists no PDOXUSRS.NET because that moment leaves it in place, held or not. With
        // four kinds per name this makes 12 rows for start-up, 16 for set-up over its two folders
        // and 12 for closing, 40 in all.
        const QList<std::tuple<QString, QString, QStringList>> moments = {
            {u"start-up"_s, u"program"_s, kNames},
            {u"set-up"_s, u"program"_s, {u"PDOXUSRS.LCK"_s, u"PARADOX.LCK"_s}},
            {u"set-up"_s, u"base"_s, {u"PDOXUSRS.LCK"_s, u"PARADOX.LCK"_s}},
            {u"closing"_s, u"program"_s, kNames},
        };
        for (const auto &[moment, folder, names] : moments) {
            for (const QString &name : names) {
                for (const QString &kind : kKinds)
                    QTest::addRow("%s, %s %s, %s", qPrintable(moment), qPrintable(folder),
                                  qPrintable(name), qPrintable(kind))
                        << moment << folder << name << kind;
            }
        }
    }
    void heldLockFileStays()
    {
        QFETCH(QString, moment);
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(QString, kind);
        for (const QString &dir : {m_program, m_base}) {
            for (const QString &lock : kNames)
                QVERIFY(writeFile(dir + lock));
        }
        QVERIFY(writeFile(m_base + u"VORTANIX.VER"_s, "[DBKERNEL]\r\nDBType=1\r\n"));
        const QString heldPath = (folder == u"base"_s ? m_base : m_program) + name;
        // Taken before the holder starts. While the holder has the file open its inode number
        // cannot be reused, so an equal number later means the same file and not a replacement.
        const ino_t heldInode = inodeOf(heldPath);
        LockHolder holder(kind, heldPath);
        QVERIFY2(holder.isReady(), qPrintable(holder.errors()));

        // What each moment removes; everything else stays.
        QStringList removed;
        const QByteArray program = QFile::encodeName(m_program);
        if (moment == u"start-up"_s) {
            Session session;
            PrepareEngineSession(session, program);
            removed = {m_program + kNames[0], m_program + kNames[1], m_program + kNames[2]};
        } else if (moment == u"set-up"_s) {
            Session session;
            Database database(session);
            BaseSetup setup(session, program);
            QVERIFY(setup.OpenBase(QFile::encodeName(m_base), database));
            removed = {m_program + kNames[0], m_program + kNames[1], m_base + kNames[0],
                       m_base + kNames[1]};
        } else {
            RemoveLockFiles(program, ProgramLockFileNames());
            removed = {m_program + kNames[0], m_program + kNames[1], m_program + kNames[2]};
        }

        QVERIFY2(QFile::exists(heldPath), qPrintable(heldPath));
        QCOMPARE(inodeOf(heldPath), heldInode);
        for (const QString &dir : {m_program, m_base}) {
            for (const QString &lock : kNames) {
                const QString path = dir + lock;
                // The held path is skipped as it was checked above. For the others, existence must
                // be the opposite of being listed: after set-up, program/PDOXUSRS.NET is not in
                // removed and must exist, while base/PARADOX.LCK is listed and must be gone.
                if (path != heldPath)
                    QVERIFY2(QFile::exists(path) != removed.contains(path), qPrintable(path));
            }
        }
        QVERIFY(holder.release());
    }

    // Once the holder has let go, the same moment removes the file.
    void fileLetGoOfGoes()
    {
        // The same call runs twice with only the release between, so the hold is what accounts for
        // the different result. The kind is "open", the one that takes no lock.
        const QString path = m_program + u"PDOXUSRS.LCK"_s;
        QVERIFY(writeFile(path));
        LockHolder holder(u"open"_s, path);
        QVERIFY2(holder.isReady(), qPrintable(holder.errors()));
        RemoveLockFiles(QFile::encodeName(m_program), ProgramLockFileNames());
        QVERIFY(QFile::exists(path));
        QVERIFY(holder.release());
        RemoveLockFiles(QFile::encodeName(m_program), ProgramLockFileNames());
        QVERIFY(!QFile::exists(path));
    }

    void heldBaseLockFilesAreNamed_data()
    {
        QTest::addColumn<QStringList>("files"); // "folder/NAME": base/ or program/
        QTest::addColumn<QStringList>("holds"); // "kind folder/NAME"
        QTest::addColumn<QStringList>("named");
        QTest::newRow("nothing held")
            << QStringList{u"base/PARADOX.LCK"_s, u"base/PDOXUSRS.LCK"_s, u"program/PDOXUSRS.NET"_s}
            << QStringList() << QStringList();
        QTest::newRow("base lock held")
            << QStringList{u"base/PARADOX.LCK"_s, u"base/PDOXUSRS.LCK"_s}
            << QStringList{u"ofd base/PARADOX.LCK"_s} << QStringList{u"base/PARADOX.LCK"_s};
        QTest::newRow("network file of the program folder held")
            << QStringList{u"base/PARADOX.LCK"_s, u"program/PDOXUSRS.NET"_s}
            << QStringList{u"posix program/PDOXUSRS.NET"_s}
            << QStringList{u"program/PDOXUSRS.NET"_s};
        // The holds are listed in the reverse of the expected order: the result follows a fixed
        // order, base folder first and then program folder, not the order in which the files were
        // taken.
        QTest::newRow("all four, in order")
            << QStringList{u"base/PARADOX.LCK"_s, u"base/PDOXUSRS.LCK"_s, u"base/PDOXUSRS.NET"_s,
                           u"program/PDOXUSRS.NET"_s}
            << QStringList{u"open program/PDOXUSRS.NET"_s, u"flock base/PDOXUSRS.NET"_s,
                           u"open base/PDOXUSRS.LCK"_s, u"posix base/PARADOX.LCK"_s}
            << QStringList{u"base/PARADOX.LCK"_s, u"base/PDOXUSRS.LCK"_s, u"base/PDOXUSRS.NET"_s,
                           u"program/PDOXUSRS.NET"_s};
        QTest::newRow("any letter case")
            << QStringList{u"base/paradox.lck"_s} << QStringList{u"flock base/paradox.lck"_s}
            << QStringList{u"base/paradox.lck"_s};
        QTest::newRow("the program folder's lock files say nothing of the base")
            << QStringList{u"program/PARADOX.LCK"_s, u"program/PDOXUSRS.LCK"_s}
            << QStringList{u"open program/PARADOX.LCK"_s, u"ofd program/PDOXUSRS.LCK"_s}
            << QStringList();
    }
    void heldBaseLockFilesAreNamed()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, holds);
        QFETCH(QStringList, named);
        const QString root = m_temp.path() + u'/';
        for (const QString &file : files)
            QVERIFY(writeFile(root + file));
        std::vector<std::unique_ptr<LockHolder>> holders;
        for (const QString &hold : holds) {
            // A hold such as "ofd base/PARADOX.LCK" splits into the kind and the relative path.
            // root is added after the split, so blanks in the temporary path do no harm; the file
            // names themselves must have none.
            const QStringList parts = hold.split(u' ');
            holders.push_back(std::make_unique<LockHolder>(parts[0], root + parts[1]));
            QVERIFY2(holders.back()->isReady(), qPrintable(holders.back()->errors()));
        }
        QList<QByteArray> expected;
        for (const QString &file : named)
            expected.append(QFile::encodeName(root + file));
        // The base folder is passed without a final slash and the program folder with one; the
        // expected paths have a single slash before the file name in both cases.
        QCOMPARE(HeldBaseLockFiles(QFile::encodeName(m_temp.path() + u"/base"_s),
                                   QFile::encodeName(m_program)),
                 expected);
        // Nothing was removed or changed.
        for (const QString &file : files)
            QVERIFY(QFile::exists(root + file));
    }

    void baseInUseText_data()
    {
        QTest::addColumn<QList<QByteArray>>("held");
        QTest::addColumn<QString>("text");
        QTest::newRow("one file")
            << QList<QByteArray>{"/srv/base/PARADOX.LCK"}
            << u"Un autre poste travaille dans cette base (fichier verrou «\u00A0PARADOX.LCK\u00A0» ouvert)."_s;
        QTest::newRow("two files")
            << QList<QByteArray>{"/srv/base/PARADOX.LCK", "/srv/base/PDOXUSRS.LCK"}
            << u"Un autre poste travaille dans cette base (fichiers verrous "
               u"«\u00A0PARADOX.LCK\u00A0» et "
               u"«\u00A0PDOXUSRS.LCK\u00A0» ouverts)."_s;
        // Three paths give two names: PDOXUSRS.NET occurs in two folders, and as only the file
        // name is shown, a second mention would tell the user nothing new.
        QTest::newRow("one name in two folders, said once")
            << QList<QByteArray>{"/srv/base/PARADOX.LCK", "/srv/base/PDOXUSRS.NET",
                                 "/opt/ostrivanel/PDOXUSRS.NET"}
            << u"Un autre poste travaille dans cette base (fichiers verrous "
               u"«\u00A0PARADOX.LCK\u00A0» et "
               u"«\u00A0PDOXUSRS.NET\u00A0» ouverts)."_s;
        QTest::newRow("three files")
            << QList<QByteArray>{"b/PARADOX.LCK", "b/PDOXUSRS.LCK", "b/PDOXUSRS.NET"}
            << u"Un autre poste travaille dans cette base (fichiers verrous "
               u"«\u00A0PARADOX.LCK\u00A0», "
               u"«\u00A0PDOXUSRS.LCK\u00A0» et «\u00A0PDOXUSRS.NET\u00A0» ouverts)."_s;
    }
    void baseInUseText()
    {
        QFETCH(QList<QByteArray>, held);
        QFETCH(QString, text);
        QCOMPARE(BaseInUseText(held), text);
    }

    // What one probe costs (a few system calls); figures, not a limit.
    void probeCost()
    {
        const QByteArray path = QFile::encodeName(m_program + u"PARADOX.LCK"_s);
        QVERIFY(writeFile(QFile::decodeName(path)));
        // Starts as true, the opposite of the expected answer, so the final check passes only if
        // the probe really ran and found the unheld file free.
        bool result = true;
        QBENCHMARK
        {
            result = LockFileHeld(path);
        }
        QVERIFY(!result);
    }
};

// Runs on a QCoreApplication, without a GUI. The moc file is included below because the class with
// Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestLockFiles)
#include "tst_lockfiles.moc"
