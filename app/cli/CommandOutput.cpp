#include "app/cli/CommandOutput.h"

#include <QTextStream>
#include <cstdio>
#include <unistd.h>

namespace {

bool quietRun = false;

void print(std::FILE *stream, const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

void PrintOut(const QString &line)
{
    print(stdout, line);
}

QString MessagePrefix()
{
    return QStringLiteral("ostrivanel-purge: ");
}

void PrintError(const QString &line)
{
    print(stderr, MessagePrefix() + line);
}

void PrintInfo(const QString &line)
{
    if (!quietRun)
        PrintError(line);
}

void SetQuiet(bool quiet)
{
    quietRun = quiet;
}

bool IsQuiet()
{
    return quietRun;
}

bool IsTerminal(int fd)
{
    return ::isatty(fd) == 1;
}

bool AskYesNo(const QString &question)
{
    // One stream for every question: what it read ahead stays for the next.
    static QTextStream input(stdin);
    for (;;) {
        const QByteArray bytes = (question + QStringLiteral(" (o/n) ")).toUtf8();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
        std::fflush(stderr);
        const QString answer = input.readLine().trimmed().toLower();
        if (answer == QLatin1String("o") || answer == QLatin1String("oui") ||
            answer == QLatin1String("y") || answer == QLatin1String("yes"))
            return true;
        if (answer.isNull() || answer == QLatin1String("n") || answer == QLatin1String("non") ||
            answer == QLatin1String("no"))
            return false;
    }
}
