// A second process for the move tests, which kill it at a known point or let
// it act as another user:
//   move_child anonymous|named SOURCE TARGET  copies SOURCE to TARGET and stops
//                                             after the first block, saying "copying";
//   move_child lock FILE                      holds a lock on FILE, saying "locked";
//   move_child nobody rename|copy SOURCE TARGET
//                                             moves SOURCE to TARGET as the user
//                                             nobody, saying what came of it: 0 or
//                                             the FileResult error;
//   move_child nobody-purge BASE BACKUP FILE JOURNAL
//                                             has a purge run as nobody move FILE
//                                             from BASE to BACKUP, journaled in JOURNAL,
//                                             saying "moved" or "kept";
//   move_child batch FROM TO COUNT REMOVED    moves FROM/F0 … F<COUNT-1> to TO in one
//                                             batch (copied even on one file system)
//                                             and stops once REMOVED sources went,
//                                             saying "removing".
// The first two and batch then wait to be killed.

#include "DisposeOne.h"
#include "purge/PurgeOptions.h"
#include "purge/disposal/MoveBatch.h"
#include "purge/disposal/MoveFile.h"
#include "purge/disposal/PurgeDisposal.h"
#include "purge/journal/JournalWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t kNobody = 65534;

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

bool becomeNobody()
{
    return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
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
        return TryMoveFileNoReplace(argv[2], argv[3], options).ok() ? 0 : 1;
    }
    if (argc == 6 && std::strcmp(argv[1], "batch") == 0) {
        const int count = std::atoi(argv[4]);
        const int removed = std::atoi(argv[5]);
        MoveFileOptions options;
        options.alwaysCopy = true;
        int placed = 0;
        options.copyPlaced = [&] {
            if (placed++ == removed) {
                sayAndWait("removing");
            }
        };
        MoveBatch batch(options);
        for (int i = 0; i < count; ++i) {
            const QByteArray name = "/F" + QByteArray::number(i);
            const QByteArray source = argv[2] + name;
            struct stat examined;
            if (::lstat(source.constData(), &examined) != 0 ||
                batch.start(i, source, argv[3] + name, examined)) {
                return 1;
            }
        }
        batch.finish();
        return 1;
    }
    if (argc == 5 && std::strcmp(argv[1], "nobody") == 0) {
        if (!becomeNobody()) {
            return 2;
        }
        MoveFileOptions options;
        options.alwaysCopy = std::strcmp(argv[2], "copy") == 0;
        std::printf("%d\n", TryMoveFileNoReplace(argv[3], argv[4], options).error);
        return 0;
    }
    if (argc == 6 && std::strcmp(argv[1], "nobody-purge") == 0) {
        if (!becomeNobody()) {
            return 2;
        }
        DisposalSettings settings;
        settings.options.choices.letters = true;
        settings.options.move = true;
        settings.options.baseFolder = argv[2];
        settings.options.backupFolder = argv[3];
        JournalWriter journal({QByteArray(argv[5])});
        PurgeDisposal disposal(settings, &journal, nullptr);
        std::printf("%s\n",
                    DisposeOne(disposal, argv[4], QStringLiteral("courriers")) ? "moved" : "kept");
        return 0;
    }
    return 2;
}
