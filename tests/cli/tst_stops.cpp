#include "ProgramRun.h"
#include "fixtures/DemoBase.h"
#include "fixtures/TestFolders.h"
#include "fixtures/TmpfsMount.h"
#include "purge/journal/JournalEntry.h"
#include "purge/journal/JournalReader.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTest>
#include <csignal>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QByteArray Program = QByteArrayLiteral(OSTRIVANEL_PROGRAM);
const QByteArray StopShim = QByteArrayLiteral(OSTRIVANEL_STOP_SHIM);

// The real program, given a real signal after the Nth call of function.
QProcessEnvironment signalledAfter(QProcessEnvironment env, const char *function, int calls,
                                   int signal)
{
    env.insert(u"LD_PRELOAD"_s, QFile::decodeName(StopShim));
    env.insert(u"OSTRIVANEL_STOP_FUNCTION"_s, QString::fromLatin1(function));
    env.insert(u"OSTRIVANEL_STOP_AFTER"_s, QString::number(calls));
    env.insert(u"OSTRIVANEL_STOP_SIGNAL"_s, QString::number(signal));
    // A sanitized build must tolerate a library loaded ahead of its runtime.
    env.insert(u"ASAN_OPTIONS"_s, env.value(u"ASAN_OPTIONS"_s) + u":verify_asan_link_order=0"_s);
    return env;
}

// Every entry below root whose name marks it as a leftover of ours.
QList<QByteArray> leftovers(const QByteArray &root)
{
    QList<QByteArray> found;
    for (const QByteArray &entry : ListTree(root)) {
        if (entry.contains("/.purge-") || entry.startsWith(".purge-"))
            found.append(entry);
    }
    return found;
}

QByteArray onlyJournal(const QByteArray &folder)
{
    const QList<QByteArray> entries = ListTree(folder);
    return entries.size() == 1 ? folder + '/' + entries.first() : QByteArray();
}

} // namespace

// Stops from outside: a signal ends a run after the file in hand and says
// so; every file that went has its line in the journal.
class TestStops : public QObject {
    Q_OBJECT

private:
    PerTestFolder m_temp;
    QByteArray m_root;
    QByteArray m_base;

    QByteArray journalFolder() const { return m_root + "/state/ostrivanel-purge/journal"; }

private Q_SLOTS:
    void init()
    {
        m_temp.renew();
        m_root = m_temp.nativePath();
        m_base = m_root + "/Cabinet";
        QVERIFY(QDir().mkpath(QFile::decodeName(m_root + "/home")));
        BaseSpec spec;
        spec.images = {u"KEEP.JPG"_s};
        spec.files.append("Images/KEEP.JPG");
        for (int i = 0; i < 40; ++i)
            spec.files.append("Images/IMG" + QByteArray::number(i) + ".JPG");
        const QString error = WriteBase(m_base, spec);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    void cleanup() { m_temp.drop(); }

    // A purge killed outright right after any step of its moves, within one
    // file system or across two, or a restore from another disk killed inside
    // its batch (the copies made durable, some in place, some sources gone):
    // the next purge settles what the killed one left, or restoring again
    // finishes the restore; then every file is back, byte for byte, and no
    // hidden copy stays anywhere.
    void killedAtAnyStepThenSettledAndRestored_data()
    {
        QTest::addColumn<QByteArray>("killed"); // the command that is killed
        QTest::addColumn<bool>("acrossDevices");
        QTest::addColumn<QByteArray>("function");
        QTest::addColumn<int>("calls");
        for (const char *function : {"openat", "write", "fsync", "linkat", "renameat2", "unlinkat",
                                     "fdatasync", "syncfs"}) {
            for (const int calls : {1, 2, 3, 5, 8}) {
                QTest::addRow("across devices, after %s #%d", function, calls)
                    << "purge"_ba << true << QByteArray(function) << calls;
            }
        }
        for (const char *function : {"renameat2", "fdatasync", "write"}) {
            for (const int calls : {1, 2, 4}) {
                QTest::addRow("one file system, after %s #%d", function, calls)
                    << "purge"_ba << false << QByteArray(function) << calls;
            }
        }
        QTest::newRow("restore, copies durable, none in place")
            << "restore"_ba << true << "syncfs"_ba << 1;
        QTest::newRow("restore, in place and durable, no source gone")
            << "restore"_ba << true << "syncfs"_ba << 2;
        QTest::newRow("restore, some copies in place") << "restore"_ba << true << "linkat"_ba << 3;
        QTest::newRow("restore, a source set aside") << "restore"_ba << true << "renameat2"_ba << 2;
        QTest::newRow("restore, some sources gone") << "restore"_ba << true << "unlinkat"_ba << 3;
    }
    void killedAtAnyStepThenSettledAndRestored()
    {
        QFETCH(QByteArray, killed);
        QFETCH(bool, acrossDevices);
        QFETCH(QByteArray, function);
        QFETCH(int, calls);
        const QByteArray base = m_root + "/Cabinet2";
        BaseSpec spec;
        // No key for the set-up to write: the base's own files stay as they are.
        spec.marker = "[DBKERNEL]\r\nDBType=1\r\n[Troubles]\r\nInitBDESettings=0\r\n";
        spec.images = {u"KEEP.JPG"_s};
        spec.files = {"Images/KEEP.JPG"};
        QVERIFY(WriteBase(base, spec).isEmpty());
        for (int i = 0; i < 6; ++i)
            QVERIFY(WriteTestFile(base + "/Images/IMG" + QByteArray::number(i) + ".JPG",
                                  RandomTestContent(1000 + 70000 * i)));
        const QByteArray backup = m_root + "/Sauvegarde";
        QVERIFY(QDir().mkpath(QFile::decodeName(backup)));
        std::unique_ptr<TmpfsMount> device;
        if (acrossDevices) {
            device = std::make_unique<TmpfsMount>(backup, "64m");
            if (!device->isMounted())
                QSKIP(device->error().constData());
        }
        const QProcessEnvironment env = ProgramEnvironment(m_root);
        // The engine's store exists before the counted run, as on any used machine.
        QCOMPARE(RunProgram(Program, {"purge", base, "--letters", "--yes"}, env, m_root).status, 0);
        const TreeSnapshot before = SnapshotOf(base);
        const QList<QByteArray> purge = {"purge", base, "--images", "--move", backup, "--yes"};
        const QProcessEnvironment killing =
            signalledAfter(env, function.constData(), calls, SIGKILL);

        if (killed == "purge") {
            const ProgramRun stopped = RunProgram(Program, purge, killing, m_root);
            QVERIFY2(stopped.status == -1 || stopped.status == 0, qPrintable(stopped.err));
            const ProgramRun next = RunProgram(Program, purge, env, m_root);
            QVERIFY2(next.status == 0, qPrintable(next.err));
            QVERIFY2(ListTree(base + "/Images") == QList<QByteArray>{"KEEP.JPG"},
                     qPrintable(next.err));
            for (const QByteArray &journal : ListTree(journalFolder())) {
                const ProgramRun restored =
                    RunProgram(Program, {"restore", journalFolder() + '/' + journal}, env, m_root);
                QVERIFY2(restored.status == 0, qPrintable(restored.err));
            }
        } else {
            const ProgramRun moved = RunProgram(Program, purge, env, m_root);
            QVERIFY2(moved.status == 0, qPrintable(moved.err));
            QCOMPARE(ListTree(base + "/Images"), QList<QByteArray>{"KEEP.JPG"});
            QByteArray journal;
            for (const QByteArray &name : ListTree(journalFolder())) {
                if (name.contains("_purge_"))
                    journal = journalFolder() + '/' + name;
            }
            QVERIFY(!journal.isEmpty());
            const ProgramRun stopped = RunProgram(Program, {"restore", journal}, killing, m_root);
            QVERIFY2(stopped.status == -1, qPrintable(stopped.err));
            const ProgramRun again = RunProgram(Program, {"restore", journal}, env, m_root);
            QVERIFY2(again.status == 0, qPrintable(again.err));
        }
        QCOMPARE(SnapshotOf(base), before);
        QCOMPARE(leftovers(base), QList<QByteArray>());
        QCOMPARE(leftovers(backup), QList<QByteArray>());
        if (killed == "purge") {
            for (const QByteArray &entry : ListTree(backup))
                QVERIFY2(entry.endsWith(".csv") && !entry.contains('/'), entry.constData());
        }
    }

    // The journal's disk is full: with no room at all, the run stops before
    // the first file goes; with room for a few chunks, it stops at the first
    // write that fails, with the real reason, and the journal holds whole
    // lines only. Once there is room again, the next run settles what the
    // journal could not say, and restore gives every file back.
    void journalOnAFullDisk_data()
    {
        QTest::addColumn<int>("room");
        QTest::newRow("no room") << 0;
        QTest::newRow("room for a few chunks") << 6000;
    }
    void journalOnAFullDisk()
    {
        QFETCH(int, room);
        const QByteArray state = m_root + "/state";
        QVERIFY(QDir().mkpath(QFile::decodeName(state)));
        TmpfsMount disk(state, "1m");
        if (!disk.isMounted())
            QSKIP(disk.error().constData());
        QVERIFY(QDir().mkpath(QFile::decodeName(journalFolder())));
        // Filled to the last byte, then given back room bytes.
        const QByteArray filler = state + "/filler";
        {
            QFile file(QFile::decodeName(filler));
            QVERIFY(file.open(QIODevice::WriteOnly));
            const QByteArray block(4096, 'x');
            while (file.write(block) == block.size() && file.flush()) {
            }
        }
        QVERIFY(::truncate(filler.constData(),
                           QFileInfo(QFile::decodeName(filler)).size() - room) == 0);
        for (int i = 40; i < 400; ++i)
            QVERIFY(WriteTestFile(m_base + "/Images/Un document scanné au nom assez long n° " +
                                      QByteArray::number(i) + ".JPG",
                                  "scan"));
        const TreeSnapshot before = SnapshotOf(m_base + "/Images");
        const QByteArray backup = m_root + "/Sauvegarde";
        const QList<QByteArray> arguments = {"purge", m_base,  "--images", "--move",
                                             backup,  "--yes", "--force"};

        const ProgramRun full = RunProgram(Program, arguments, ProgramEnvironment(m_root), m_root);
        QCOMPARE(full.status, 1);
        QVERIFY2(full.err.contains(u"Impossible d'écrire le journal"_s) &&
                     full.err.contains(u"disque plein"_s),
                 qPrintable(full.err));
        const QByteArray journal = onlyJournal(journalFolder());
        QVERIFY(!journal.isEmpty());
        // Whole lines only: the journal reads to its end.
        const QList<JournalEntry> written = ReadJournal(journal);
        QSet<QByteArray> intended;
        for (const JournalEntry &entry : written) {
            if (entry.action == JournalAction::WouldMove)
                intended.insert(entry.source);
        }
        for (const QByteArray &name : before.keys()) {
            const QByteArray path = m_base + "/Images/" + name;
            if (!PathExists(path))
                QVERIFY2(intended.contains(path), path.constData());
        }
        if (room == 0)
            QCOMPARE(SnapshotOf(m_base + "/Images"), before);
        else
            QVERIFY(ListTree(m_base + "/Images").size() < before.size());

        QVERIFY(::unlink(filler.constData()) == 0);
        const ProgramRun next = RunProgram(Program, arguments, ProgramEnvironment(m_root), m_root);
        QVERIFY2(next.status == 0, qPrintable(next.err));
        QCOMPARE(ListTree(m_base + "/Images"), QList<QByteArray>{"KEEP.JPG"});
        for (const QByteArray &name : ListTree(journalFolder())) {
            const ProgramRun restored =
                RunProgram(Program, {"restore", journalFolder() + '/' + name},
                           ProgramEnvironment(m_root), m_root);
            QVERIFY2(restored.status == 0, qPrintable(restored.err));
        }
        QCOMPARE(SnapshotOf(m_base + "/Images"), before);
    }

    void signalEndsTheRunAfterTheFileInHand_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("move");
        QTest::newRow("Ctrl-C, move") << int(SIGINT) << true;
        QTest::newRow("SIGTERM, move") << int(SIGTERM) << true;
        QTest::newRow("SIGHUP, delete") << int(SIGHUP) << false;
        QTest::newRow("Ctrl-C, delete") << int(SIGINT) << false;
    }
    void signalEndsTheRunAfterTheFileInHand()
    {
        QFETCH(int, signal);
        QFETCH(bool, move);
        const QByteArray backup = m_root + "/Sauvegarde";
        QList<QByteArray> arguments = {"purge", m_base, "--images", "--yes"};
        if (move)
            arguments += {"--move", backup};
        // The signal comes right after the fifth file left its place.
        const ProgramRun stopped = RunProgram(
            Program, arguments,
            signalledAfter(ProgramEnvironment(m_root), move ? "renameat2" : "unlinkat", 5, signal),
            m_root);

        QCOMPARE(stopped.status, 128 + signal);
        const QString done = move ? u"5 fichiers déplacés"_s : u"5 fichiers supprimés"_s;
        QVERIFY2(stopped.err.contains(u"Purge interrompue\u00A0: "_s + done +
                                      u"\u00A0; journal\u00A0: "_s),
                 qPrintable(stopped.err));
        QVERIFY(stopped.out.isEmpty());

        // Exactly the files that left are journaled as gone, each after its
        // intention; every other intention says the file stayed.
        const QByteArray journal = onlyJournal(journalFolder());
        QVERIFY(!journal.isEmpty());
        QVERIFY(stopped.err.contains(QFile::decodeName(journal)));
        QSet<QByteArray> gone;
        QSet<QByteArray> intended;
        QSet<QByteArray> settled;
        for (const JournalEntry &entry : ReadJournal(journal)) {
            if (entry.action == JournalAction::WouldMove ||
                entry.action == JournalAction::WouldDelete) {
                intended.insert(entry.source);
                continue;
            }
            QVERIFY(intended.contains(entry.source));
            settled.insert(entry.source);
            if (entry.action != JournalAction::Kept)
                gone.insert(entry.source);
            else
                QCOMPARE(entry.destination, "purge interrompue"_ba);
        }
        QCOMPARE(settled, intended);
        QCOMPARE(gone.size(), 5);
        const QList<QByteArray> left = ListTree(m_base + "/Images");
        QCOMPARE(left.size(), 41 - 5);
        for (const QByteArray &path : gone) {
            QVERIFY(!PathExists(path));
            if (move)
                QVERIFY(PathExists(backup + path.mid(m_base.size())));
        }
    }
};

QTEST_GUILESS_MAIN(TestStops)
#include "tst_stops.moc"
