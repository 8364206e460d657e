#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// What the screens and settings ask of the desktop: opening an address or a folder, and showing a
// folder selected in the file manager.
namespace DesktopActions {

// Hands the address to the desktop's opener (the browser for a web page); false when none took it.
bool open(const QUrl& url);

// Whether the desktop showed what it was asked to; called on the asking thread, at once or later.
using Answer = std::function<void(bool shown)>;
// Shows a file or folder selected in its parent folder, answering whether anything showed it; what
// the screens are handed.
using Reveal = std::function<void(const QString& path, Answer answered)>;

// The ways an item is shown, in order: the file manager's own request on the session bus
// (org.freedesktop.FileManager1), answered later, and else the desktop's opener on the parent
// folder, which answers at once whether it took it. Tests hand in their own.
struct Openers {
    std::function<void(const QString& path, Answer answered)> fileManager;
    std::function<bool(const QUrl& folder)> openFolder;

    static Openers desktop();
};

// Shows the item selected in its parent folder, or opens that folder when no file manager answers;
// `answered` says whether either did (nothing does in a session without a file manager, where the
// screens say where the item is instead). Returns at once.
void reveal(const QString& path, Answer answered, const Openers& openers = Openers::desktop());

// What a screen says when nothing showed the item, before its path: `folder` for a folder.
QString notShownText(bool folder);

} // namespace DesktopActions
