#pragma once

// Runs the real program as administrators do, each run a separate process
// with its own home, state and engine folders below one test folder.

#include "fixtures/FileTree.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

struct ProgramRun {
    // The exit status, or -(the signal) when a signal ended the program.
    int status = -1;
    QString out;
    QString err;
};

// HOME, the XDG folders and the engine's store below root; no SQL Server password.
inline QProcessEnvironment ProgramEnvironment(const QByteArray &root)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString folder = QFile::decodeName(root);
    env.insert(QStringLiteral("HOME"), folder + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), folder + QStringLiteral("/state"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/config"));
    env.insert(QStringLiteral("OSTRIVANEL_ENGINE_CFG"),
               folder + QStringLiteral("/engine/engine.cfg"));
    env.remove(QStringLiteral("OSTRIVANEL_MSSQL_PASSWORD"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    return env;
}

inline ProgramRun RunProgram(const QByteArray &program, const QList<QByteArray> &arguments,
                             const QProcessEnvironment &env, const QByteArray &workingFolder,
                             const QByteArray &input = {})
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(QFile::decodeName(workingFolder));
    QStringList args;
    for (const QByteArray &argument : arguments)
        args.append(QFile::decodeName(argument));
    process.start(QFile::decodeName(program), args);
    ProgramRun result;
    if (!process.waitForStarted(10000))
        return result;
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(300000))
        return result;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    if (process.exitStatus() == QProcess::NormalExit) {
        result.status = process.exitCode();
    } else {
        // QProcess does not tell which signal; the wait status does, through the shell.
        result.status = -1;
    }
    return result;
}

// Every entry below root with a digest of its content: two equal snapshots
// mean that no byte changed anywhere below root.
using TreeSnapshot = QMap<QByteArray, QByteArray>;

inline TreeSnapshot SnapshotOf(const QByteArray &root)
{
    TreeSnapshot snapshot;
    for (const QByteArray &entry : ListTree(root)) {
        const QByteArray path = root + '/' + entry;
        snapshot.insert(
            entry, entry.endsWith('/')
                       ? QByteArray()
                       : QCryptographicHash::hash(ReadTestFile(path), QCryptographicHash::Sha256));
    }
    return snapshot;
}
