// A second process for the move tests, which kill it at a known point:
//   move_child anonymous|named SOURCE TARGET  copies SOURCE to TARGET and stops
//                                             after the first block, saying "copying";
//   move_child lock FILE                      holds a lock on FILE, saying "locked".
// Either way it then waits to be killed.

#include "purge/disposal/MoveFile.h"

#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

[[noreturn]] void sayAndWait(const char *word)
{
    const size_t length = std::strlen(word);
    if (::write(STDOUT_FILENO, word, length) != ssize_t(length) ||
        ::write(STDOUT_FILENO, "\n", 1) != 1) {
        ::_exit(3);
    }
    for (;;) {
        ::pause();
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "lock") == 0) {
        const int fd = ::open(argv[2], O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) {
            return 2;
        }
        sayAndWait("locked");
    }
    if (argc == 4 &&
        (std::strcmp(argv[1], "anonymous") == 0 || std::strcmp(argv[1], "named") == 0)) {
        MoveFileOptions options;
        options.alwaysCopy = true;
        options.namedTemporary = std::strcmp(argv[1], "named") == 0;
        options.copyStep = [](qint64) -> bool { sayAndWait("copying"); };
        return MoveFileNoReplace(argv[2], argv[3], options) ? 0 : 1;
    }
    return 2;
}
