/*
 * Writes the commands' lines to the standard streams. Results go bare to standard output, while
 * messages pass through PrefixedLines to standard error. One process-wide flag, set by SetQuiet,
 * silences PrintInfo and leaves errors and questions alone.
 */
#include "app/cli/CommandOutput.h"

#include <QStringList>
#include <QTextStream>
#include <cstdio>
#include <unistd.h>

namespace {

bool quietRun = false;

void print(std::FILE *stream, const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    // Flushing each line keeps results and messages in order when both streams lead to the same
    // place.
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

QString PrefixedLines(const QString &text)
{
    QStringList lines;
    for (const QString &line : text.split(u'\n', Qt::SkipEmptyParts))
        lines.append(MessagePrefix() + line);
    return lines.join(u'\n');
}

void PrintError(const QString &line)
{
    print(stderr, PrefixedLines(line));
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
        const QByteArray bytes = (PrefixedLines(question) + QStringLiteral(" (o/N) ")).toUtf8();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
        std::fflush(stderr);
        // At the end of the input readLine gives a null string, which counts as empty and so as
        // No; otherwise the loop would never end. " OUI " becomes "oui", while "ok" makes the
        // question come again.
        const QString answer = input.readLine().trimmed().toLower();
        if (answer == QLatin1String("o") || answer == QLatin1String("oui") ||
            answer == QLatin1String("y") || answer == QLatin1String("yes"))
            return true;
        // Enter alone takes the default, No.
        if (answer.isEmpty() || answer == QLatin1String("n") || answer == QLatin1String("non") ||
            answer == QLatin1String("no"))
            return false;
    }
}
