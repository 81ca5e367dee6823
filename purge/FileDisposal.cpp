#include "purge/FileDisposal.h"

#include "purge/DisposeFile.h"

bool SettingsDisposal::dispose(const QByteArray &filePath)
{
    return DisposeFile(m_settings, filePath);
}
