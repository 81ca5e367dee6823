#pragma once

// Runs a command under `strace -f -c` and reads the summary it writes.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <algorithm>

// The system calls of a command and its children, counted.
struct StraceSummary {
    qint64 total = -1;
    // Calls by name, most first.
    QList<QPair<QString, qint64>> byCall;

    qint64 callsOf(const QString &name) const
    {
        for (const auto &[call, count] : byCall) {
            if (call == name)
                return count;
        }
        return 0;
    }
};

// The command line that runs command under strace, which writes its summary
// to summaryPath.
inline QStringList StraceCommand(const QString &summaryPath, const QStringList &command)
{
    return QStringList{QStringLiteral("strace"), QStringLiteral("-f"), QStringLiteral("-c"),
                       QStringLiteral("-o"),     summaryPath,          QStringLiteral("--")} +
           command;
}

// The summary table that `strace -c` writes: "% time  seconds  usecs/call
// calls  [errors]  syscall", ending with a "total" line.
inline StraceSummary ReadStraceSummary(const QString &path)
{
    StraceSummary summary;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return summary;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QList<QByteArray> fields = raw.simplified().split(' ');
        if (fields.size() < 5 || fields[0].startsWith('%') || fields[0].startsWith('-'))
            continue;
        bool ok = false;
        const qint64 calls = fields[3].toLongLong(&ok);
        if (!ok)
            continue;
        const QString name = QString::fromLatin1(fields.last());
        if (name == QLatin1String("total"))
            summary.total = calls;
        else
            summary.byCall.append({name, calls});
    }
    std::sort(summary.byCall.begin(), summary.byCall.end(),
              [](const auto &a, const auto &b) { return a.second > b.second; });
    return summary;
}
