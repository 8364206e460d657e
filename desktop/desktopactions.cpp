/*
 * Asks the file manager over the session bus to show an item and, if that fails, opens the item's
 * parent folder, passing the outcome to the caller's callback. The bus reply arrives through the
 * event loop, so the callback usually runs after reveal has returned.
 */
#include "desktop/desktopactions.h"

#include "core/lang.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>

namespace DesktopActions {

bool open(const QUrl& url)
{
    return url.isValid() && QDesktopServices::openUrl(url);
}

Openers Openers::desktop()
{
    Openers o;
    o.fileManager = [](const QString& path, Answer answered) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return answered(false);
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
        // A call with no reply after 5000 ms finishes as an error, so the callback still runs and
        // reveal can fall back.
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), QCoreApplication::instance());
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                         [answered = std::move(answered)](QDBusPendingCallWatcher* w) {
                             // The watcher is still emitting its own signal here, so it can't be
                             // deleted at once.
                             w->deleteLater();
                             answered(!QDBusPendingReply<>(*w).isError());
                         });
    };
    o.openFolder = [](const QUrl& folder) { return open(folder); };
    return o;
}

void reveal(const QString& path, Answer answered, const Openers& openers)
{
    const QUrl parent = QUrl::fromLocalFile(QFileInfo(path).absolutePath());
    // The lambda holds its own copy of openFolder, because a defaulted `openers` is a temporary
    // that is gone before a late reply.
    openers.fileManager(path, [parent, openFolder = openers.openFolder, answered = std::move(answered)](bool shown) {
        // For /home/a/b.txt, /home/a is opened only when `shown` is false.
        answered(shown || openFolder(parent));
    });
}

QString notShownText(bool folder)
{
    return folder ? L("Klasörü gösterecek bir dosya yöneticisi açılamadı. Klasör şurada:",
                      "No file manager could be opened to show the folder. It is here:")
                  : L("Dosyayı gösterecek bir dosya yöneticisi açılamadı. Dosya şurada:",
                      "No file manager could be opened to show the file. It is here:");
}

} // namespace DesktopActions
