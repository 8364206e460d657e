#pragma once

#include <QString>
#include <QStringList>

// Listing a folder with the operating system's reason when it fails, which QDir does not give:
// a refused folder must be told apart from a missing one.
namespace FolderList {

// The names in `folder` (without "." and ".."), in the order the system gives them. Throws
// SystemError with errno when the folder cannot be opened or read.
QStringList names(const QString& folder);

} // namespace FolderList
