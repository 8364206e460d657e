#include "engine/records/sourcestatus.h"

#include <QFileInfo>

QString BackupStatus::folder() const
{
    return info.folderName();
}
