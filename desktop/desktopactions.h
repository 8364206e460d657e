#pragma once

#include <QString>
#include <QUrl>

// What the screens and settings ask of the desktop: opening an address or a folder, and showing a
// folder selected in the file manager.
namespace DesktopActions {

// Hands the address to the desktop's opener (the browser for a web page); false when none took it.
bool open(const QUrl& url);
// Shows the item selected in its parent folder (org.freedesktop.FileManager1), or opens the parent
// folder when no file manager answers. Returns at once.
void reveal(const QString& path);

} // namespace DesktopActions
