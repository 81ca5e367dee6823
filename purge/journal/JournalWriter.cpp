/*
 * Writes the same journal lines to several files, keeping for each the length up to which it is
 * whole. Each write goes through open first, which creates the files with their headers once and
 * returns at once after that. append then sends a prepared batch to one file, cuts the file back
 * if that fails and syncs it if asked. Standard output takes the same path but is not owned, so it
 * is neither cut, synced, marked nor closed.
 */
#include "purge/journal/JournalWriter.h"

#include "common/Exception.h"
#include "common/FileDescriptor.h"
#include "common/FileSystem.h"
#include "common/PathText.h"
#include "common/SystemErrorText.h"
#include "purge/journal/JournalCsv.h"
#include "purge/journal/JournalSettledMark.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

namespace {

// Journals name patients' documents: for their owner's eyes only.
constexpr mode_t kJournalMode = 0600;

Exception cannotCreate(const QByteArray &path, int error)
{
    return Exception(QStringLiteral("Impossible de créer le journal « %1 » : %2")
                         .arg(PathText(path), SystemErrorText(error)));
}

Exception cannotWrite(const QByteArray &path, int error)
{
    return Exception(QStringLiteral("Impossible d'écrire le journal « %1 » : %2")
                         .arg(PathText(path), SystemErrorText(error)));
}

// The new entry's name is on disk too, not only the file's content.
void syncFolderOf(const QByteArray &path)
{
    const FileDescriptor folder(
        ::open(ExtractFilePath(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.isValid())
        ::fsync(folder.get());
}

} // namespace

JournalWriter::JournalWriter(QList<QByteArray> paths, Existing existing)
    : m_paths(std::move(paths)), m_existing(existing)
{
}

JournalWriter::~JournalWriter()
{
    for (const File &file : std::as_const(m_files)) {
        if (file.owned)
            ::close(file.fd);
    }
}

JournalWriter::File JournalWriter::create(const QByteArray &path)
{
    if (isStandardOutput(path))
        return {STDOUT_FILENO, path, 0, false};
    ForceDirectories(ExtractFilePath(path));
    int fd = -1;
    QByteArray actual = path;
    if (m_existing == Existing::Replace) {
        fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kJournalMode);
    } else {
        // O_EXCL makes the test for an existing name and the creation one step, so two runs
        // starting together cannot get the same file.
        for (int number = 1; number < 1000; ++number) {
            if (number > 1)
                actual = path.left(path.size() - 4) + '-' + QByteArray::number(number) +
                         QByteArrayLiteral(".csv");
            fd = ::open(actual.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kJournalMode);
            // Only a taken name is worth another number; any other error ends the search and is
            // reported.
            if (fd >= 0 || errno != EEXIST)
                break;
        }
    }
    if (fd < 0)
        throw cannotCreate(actual, errno);
    if (m_existing == Existing::GetNewName) {
        // Held until the writer goes; the kernel drops it should the process die.
        ::flock(fd, LOCK_EX | LOCK_NB);
        syncFolderOf(actual);
    }
    return {fd, actual, 0, true};
}

void JournalWriter::open()
{
    if (isOpen())
        return;
    for (const QByteArray &path : std::as_const(m_paths)) {
        // Listed before its header is written, so the destructor closes the descriptor if append
        // throws.
        m_files.append(create(path));
        append(m_files.last(), JournalHeader() + '\n', m_existing == Existing::GetNewName);
    }
}

void JournalWriter::append(File &file, const QByteArray &bytes, bool durable)
{
    if (!WriteAll(file.fd, bytes.constData(), size_t(bytes.size()))) {
        // Kept now, since ftruncate and lseek may overwrite errno before the message is built.
        const int error = errno;
        // Never half a line: what a failed write left is cut away again.
        if (file.owned && ::ftruncate(file.fd, file.size) == 0)
            ::lseek(file.fd, file.size, SEEK_SET);
        throw cannotWrite(file.path, error);
    }
    // Counted only once the whole batch went through, so it marks the end of the last good line:
    // if 51 bytes stand and the next batch fails, the file is cut to 51.
    file.size += bytes.size();
    // EINVAL means the target, a pipe for instance, cannot be synced at all, which is no write
    // failure.
    if (durable && file.owned && ::fdatasync(file.fd) != 0 && errno != EINVAL)
        throw cannotWrite(file.path, errno);
}

void JournalWriter::write(const QList<JournalEntry> &entries, bool durable)
{
    open();
    if (entries.isEmpty())
        return;
    // Joined first, so that a failure in any line takes the whole batch out of that file.
    QByteArray lines;
    for (const JournalEntry &entry : entries)
        lines += JournalLine(entry);
    for (File &file : m_files)
        append(file, lines, durable);
}

void JournalWriter::markSettled()
{
    for (const File &file : std::as_const(m_files)) {
        if (file.owned)
            MarkJournalSettled(file.fd);
    }
}

QList<QByteArray> JournalWriter::writtenPaths() const
{
    QList<QByteArray> paths;
    for (const File &file : m_files)
        paths.append(file.path);
    return paths;
}
