/*
 * Compares two stat results field by field; one difference means changed.
 */
#include "purge/disposal/FileStatus.h"

bool StatusUnchanged(const struct stat &examined, const struct stat &now)
{
    // Status-change time also catches a rewrite whose size and modification time were put back.
    return examined.st_dev == now.st_dev && examined.st_ino == now.st_ino &&
           examined.st_size == now.st_size && examined.st_mtim.tv_sec == now.st_mtim.tv_sec &&
           examined.st_mtim.tv_nsec == now.st_mtim.tv_nsec &&
           examined.st_ctim.tv_sec == now.st_ctim.tv_sec &&
           examined.st_ctim.tv_nsec == now.st_ctim.tv_nsec;
}
