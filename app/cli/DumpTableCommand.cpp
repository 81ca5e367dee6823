/*
 * Reads one Paradox table whole into memory, parses it and writes it as CSV on standard output.
 * The path stays raw bytes for the system calls and becomes text for messages. An unreadable table
 * or a failed write leaves as an Exception, while fields of an unsupported type are just named in
 * a message.
 */
#include "app/cli/DumpTableCommand.h"

#include "app/cli/CommandLine.h"
#include "app/cli/CommandOutput.h"
#include "common/Exception.h"
#include "common/FrenchText.h"
#include "common/PathText.h"
#include "db/paradox/ParadoxReader.h"
#include "db/paradox/ParadoxTableDump.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The file's bytes, found by the bytes of its name.
QByteArray readTable(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    struct stat info;
    // The order matters: fstat needs a valid descriptor, and S_ISDIR needs the info it filled. A
    // folder can be opened read-only, so it is turned away here.
    if (fd < 0 || ::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        throw Exception(FrenchLabel(QStringLiteral("Table introuvable"), PathText(path)));
    }
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ::close(fd);
            throw Exception(FrenchLabel(QStringLiteral("Lecture impossible"), PathText(path)));
        }
        // Zero means end of file; a short read is simply appended and the loop goes on.
        if (got == 0)
            break;
        bytes.append(buffer, got);
    }
    ::close(fd);
    return bytes;
}

} // namespace

int RunDumpTableCommand(const CommandLine &line)
{
    const QByteArray bytes = readTable(line.target);
    // Every decimal as the table holds it, never through binary floating point.
    const ParadoxTableData table =
        ReadParadoxTable(bytes, PathText(line.target), BcdDecimals::Declared);

    const QString writeFailed = QStringLiteral("Écriture impossible sur la sortie standard");
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        throw Exception(writeFailed);
    QStringList skipped;
    const bool written = WriteParadoxTableCsv(table, out, &skipped) && out.flush();
    if (!skipped.isEmpty())
        PrintError(QStringLiteral("Champs non lus (type non pris en charge)\u00A0: %1")
                       .arg(skipped.join(QLatin1String(", "))));
    // A full disk may show up only once the buffers are emptied, so success is settled here.
    if (!written || std::fflush(stdout) != 0 || std::ferror(stdout))
        throw Exception(writeFailed);
    return ExitStatus::Done;
}
