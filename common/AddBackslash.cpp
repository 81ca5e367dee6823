/*
 * Adds a missing final slash; an empty path stays empty, since "/" would name the root folder.
 */
#include "common/AddBackslash.h"

QByteArray AddBackslash(const QByteArray &path)
{
    if (path.isEmpty() || path.endsWith('/')) {
        return path;
    }
    return path + '/';
}
