#include "phonebackups/backupinfo.h"

#include <QFileInfo>

QString BackupInfo::folderName() const
{
    return QFileInfo(dir).fileName();
}
