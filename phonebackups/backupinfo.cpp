/*
 * Derives a backup's folder name and its display line from its fields.
 */
#include "phonebackups/backupinfo.h"

#include <QFileInfo>

QString BackupInfo::folderName() const
{
    return QFileInfo(dir).fileName();
}

QString BackupInfo::shown() const
{
    return dir + QStringLiteral(" (") + deviceName + u')';
}
