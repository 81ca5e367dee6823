#include "app/cli/CommandOutput.h"

#include <cstdio>
#include <unistd.h>

namespace {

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

void PrintError(const QString &line)
{
    print(stderr, line);
}

bool IsTerminal(int fd)
{
    return ::isatty(fd) == 1;
}
