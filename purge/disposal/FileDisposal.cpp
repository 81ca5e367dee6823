/*
 * Passes a path and the held options to DisposeFile, returning its answer.
 */
#include "purge/disposal/FileDisposal.h"

#include "purge/disposal/DisposeFile.h"

bool OptionsDisposal::dispose(const QByteArray &filePath)
{
    return DisposeFile(m_options, filePath);
}
