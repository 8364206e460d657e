#include "desktop/contactslink.h"

#include <QDesktopServices>
#include <QFile>
#include <QStandardPaths>

namespace ContactsLink {
namespace {

const QString scheme = QStringLiteral("x-scheme-handler/addressbook");

// A line "x-scheme-handler/addressbook=some.desktop;" with at least one application named, in
// any section but the removed associations.
bool names(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    bool removed = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            removed = line == QLatin1String("[Removed Associations]");
            continue;
        }
        if (removed || !line.startsWith(scheme))
            continue;
        const QString value = line.mid(scheme.size()).trimmed();
        if (value.startsWith(QLatin1Char('=')) && !value.mid(1).remove(QLatin1Char(';')).trimmed().isEmpty())
            return true;
    }
    return false;
}

bool lookUp()
{
    QStringList files;
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        files << dir + QStringLiteral("/mimeapps.list");
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation))
        files << dir + QStringLiteral("/mimeapps.list") << dir + QStringLiteral("/mimeinfo.cache");
    for (const QString& f : files)
        if (names(f))
            return true;
    return false;
}

} // namespace

QUrl url(const QString& contactUID)
{
    if (contactUID.isEmpty())
        return {};
    // The identifier is the link's path, so it stays exactly as it is: as an authority
    // ("addressbook://ID") QUrl would read a Mac identifier's ":ABPerson" as a port and refuse it,
    // and it lower-cases host names.
    QUrl link;
    link.setScheme(QStringLiteral("addressbook"));
    link.setPath(contactUID, QUrl::DecodedMode);
    return link;
}

bool handlerExists()
{
    static const bool found = lookUp();
    return found;
}

bool open(const QUrl& url)
{
    return url.isValid() && QDesktopServices::openUrl(url);
}

} // namespace ContactsLink
