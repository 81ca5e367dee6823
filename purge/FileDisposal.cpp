/*
 * Hands the path and the held settings to DisposeFile and returns its result unchanged.
 */
#include "purge/FileDisposal.h"

#include "purge/DisposeFile.h"

bool OptionsDisposal::dispose(const QByteArray &filePath)
{
    return DisposeFile(m_options, filePath);
}
