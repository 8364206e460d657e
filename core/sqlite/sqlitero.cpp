#include "core/sqlite/sqlitero.h"

#include "core/errors.h"
#include "core/io/foreignfile.h"
#include "core/lang.h"

#include <QFile>
#include <QUrl>

namespace {

// Opens and probes; on failure returns the connection (possibly empty) for its error message.
bool openProbed(const QByteArray& name, int flags, SQLiteConnection& out)
{
    sqlite3* handle = nullptr;
    const int rc = sqlite3_open_v2(name.constData(), &handle, flags, nullptr);
    out = SQLiteConnection(handle);
    return rc == SQLITE_OK && SQLite::probe(handle);
}

} // namespace

QByteArray SQLiteRO::immutableURI(const QString& path)
{
    // The characters a URL path may carry unencoded; "?", "#" and "%" are always encoded, so the
    // path can never add parameters of its own to the URI.
    static const QByteArray pathAllowed = QByteArrayLiteral("/!$&'()*+,;=:@");
    return QByteArrayLiteral("file:") + QUrl::toPercentEncoding(path, pathAllowed) + QByteArrayLiteral("?immutable=1");
}

SQLiteRO::SQLiteRO(const QString& path) : ForeignDatabase(path)
{
    // SQLite opens the file and its journals itself, blocking and following links: a pipe there
    // would stall the load for good, a link would read another file. Only regular files may pass.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        ForeignFile::requireRegularOrAbsent(path + QLatin1String(suffix));
    if (openProbed(SQLite::plainFileName(path), SQLITE_OPEN_READONLY, db_)) {
        sqlite3_busy_timeout(db_.handle(), 2000);
        return;
    }
    db_.close();
    if (openProbed(immutableURI(path), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, db_))
        return;
    const QString message = db_.isOpen() ? db_.errorMessage() : L("açılamadı", "could not be opened");
    db_.close();
    throw SystemError(QStringLiteral("sqlite"), 1, message);
}
