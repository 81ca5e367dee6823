// A later process writing a file atomically, for the tests of the temporaries
// that an earlier, killed writer left:
//   atomic_write_child FILE CONTENT
// says "ready" once started, waits for a line on its standard input, writes
// CONTENT to FILE with WriteFileAtomically and says "written" or "failed".

#include "common/AtomicFile.h"

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc != 3) {
        return 2;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    char line[64];
    if (std::fgets(line, sizeof line, stdin) == nullptr) {
        return 2;
    }
    const bool written = WriteFileAtomically(QByteArray(argv[1]),
                                             QByteArray(argv[2], qsizetype(std::strlen(argv[2]))));
    std::printf("%s\n", written ? "written" : "failed");
    std::fflush(stdout);
    return written ? 0 : 1;
}
