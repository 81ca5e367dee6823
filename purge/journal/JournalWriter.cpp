#include "purge/journal/JournalWriter.h"

#include "common/Exception.h"
#include "common/FileSystem.h"
#include "common/PathText.h"
#include "purge/journal/JournalCsv.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

JournalWriter::JournalWriter(QList<QByteArray> paths, Existing existing)
    : m_paths(std::move(paths)), m_existing(existing)
{
}

JournalWriter::~JournalWriter()
{
    for (const File &file : std::as_const(m_files))
        ::close(file.fd);
}

void JournalWriter::open()
{
    if (isOpen())
        return;
    for (const QByteArray &path : std::as_const(m_paths)) {
        ForceDirectories(ExtractFilePath(path));
        int fd = -1;
        QByteArray actual = path;
        if (m_existing == Existing::Replace) {
            fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        } else {
            for (int number = 1; number < 1000; ++number) {
                if (number > 1)
                    actual = path.left(path.size() - 4) + '-' + QByteArray::number(number) +
                             QByteArrayLiteral(".csv");
                fd = ::open(actual.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
                if (fd >= 0 || errno != EEXIST)
                    break;
            }
        }
        if (fd < 0) {
            const int error = errno;
            throw Exception(QStringLiteral("Impossible de créer le journal \"%1\" : %2")
                                .arg(PathText(actual), systemError(error)));
        }
        m_files.append({fd, actual});
        const QByteArray header = JournalHeader() + '\n';
        if (::write(fd, header.constData(), size_t(header.size())) != header.size()) {
            const int error = errno;
            throw Exception(QStringLiteral("Impossible d'écrire le journal \"%1\" : %2")
                                .arg(PathText(actual), systemError(error)));
        }
    }
}

void JournalWriter::write(const JournalEntry &entry)
{
    open();
    const QByteArray line = JournalLine(entry);
    for (const File &file : std::as_const(m_files)) {
        // Unbuffered, line by line: a run killed later still has the record of this file.
        if (::write(file.fd, line.constData(), size_t(line.size())) != line.size()) {
            const int error = errno;
            throw Exception(QStringLiteral("Impossible d'écrire le journal \"%1\" : %2")
                                .arg(PathText(file.path), systemError(error)));
        }
    }
}

QList<QByteArray> JournalWriter::writtenPaths() const
{
    QList<QByteArray> paths;
    for (const File &file : m_files)
        paths.append(file.path);
    return paths;
}
