/*
 * Reads a folder's entries with readdir and throws with errno when opening or reading fails.
 */
#include "core/io/folderlist.h"

#include "core/errors.h"

#include <QFile>

#include <dirent.h>

#include <cerrno>
#include <cstring>

namespace FolderList {

QStringList names(const QString& folder)
{
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        throw SystemError::fromErrno(errno, folder);
    QStringList result;
    for (;;) {
        // readdir returns null both at the end and on failure; only an errno cleared beforehand
        // tells them apart.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry)
            break;
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        result.append(QFile::decodeName(entry->d_name));
    }
    // Saved before closedir can change it.
    const int failure = errno;
    ::closedir(dir);
    if (failure)
        throw SystemError::fromErrno(failure, folder);
    return result;
}

} // namespace FolderList
