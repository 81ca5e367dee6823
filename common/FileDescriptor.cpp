/*
 * Writes a whole buffer, going on after interruptions and short writes; when it fails, part may
 * already be written.
 */
#include "common/FileDescriptor.h"

#include <cerrno>

bool WriteAll(int fd, const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= std::size_t(written);
    }
    return true;
}
