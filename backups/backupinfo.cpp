/*
 * Names a backup by the last part of its path, empty after a trailing slash.
 */
#include "backups/backupinfo.h"

#include <QFileInfo>

QString BackupInfo::folderName() const
{
    return QFileInfo(dir).fileName();
}
