#pragma once

#include <QString>

#include <sys/types.h>
#include <unistd.h>

// The application's own folders for personal data: made for the user alone, and a folder of a
// fixed name that the application empties and fills again (the restore file's), made safe against
// anyone who could prepare it first or point it elsewhere.
namespace OwnFolder {

// Makes `path` and every missing folder above it with mode 0700 from the start, so no one else
// can ever look into them; a folder that exists keeps its mode (the user may have made it so).
// Answers 0, or the errno of the step that failed (ENOTDIR where something else is in the way).
int makePath(const QString& path);

// Makes `path` an empty folder of the user's own with mode 0700: what was in it is removed (a
// failure to remove something is ignored), a missing folder is made. Refuses, touching nothing,
// a folder that is a symbolic link, not a folder or not `owner`'s, and a parent folder that is not
// `owner`'s or that others may write to (they could swap the folder meanwhile). A missing parent
// is made with mode 0700. Throws SystemError.
void renew(const QString& path, uid_t owner = ::geteuid());

} // namespace OwnFolder
