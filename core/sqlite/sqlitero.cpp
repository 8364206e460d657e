#include "core/sqlite/sqlitero.h"

#include "core/errors.h"
#include "core/io/foreignfile.h"
#include "core/lang.h"

#include <QFile>
#include <QFileInfo>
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

// Whether the write-ahead log beside `path` holds anything: the newest changes may be there only.
bool hasLog(const QString& path)
{
    const QFileInfo log(path + QStringLiteral("-wal"));
    return log.exists() && log.size() > 0;
}

// The file and its log, copied into a private folder where SQLite may make the shared-memory
// file that the owner's folder refuses. The log's failure is named as what it costs.
std::shared_ptr<const PrivateDir> copyWithLog(const QString& path)
{
    auto dir = std::make_shared<const PrivateDir>(PrivateDir::create());
    const QString name = QFileInfo(path).fileName();
    ForeignFile source(path);
    dir->copyIn(source, name);
    const QString log = path + QStringLiteral("-wal");
    try {
        ForeignFile file(log);
        dir->copyIn(file, name + QStringLiteral("-wal"));
    } catch (const SystemError& e) {
        throw SystemError(
            QStringLiteral("sqlite"), 1,
            L(log + QStringLiteral(" okunamadı; veritabanının en yeni kısmı bu dosyada: ") + e.description(),
              QStringLiteral("Couldn't read ") + log +
                  QStringLiteral(", which holds the newest part of the database: ") + e.description()),
            e.osError);
    }
    return dir;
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
    name_ = SQLite::plainFileName(path);
    flags_ = SQLITE_OPEN_READONLY;
    if (openProbed(name_, flags_, db_)) {
        sqlite3_busy_timeout(db_.handle(), 2000);
        return;
    }
    db_.close();
    if (hasLog(path)) {
        // An immutable open would read the file without its log, as the last checkpoint left it.
        copy_ = copyWithLog(path);
        name_ = SQLite::plainFileName(copy_->filePath(QFileInfo(path).fileName()));
    } else {
        name_ = immutableURI(path);
        flags_ = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
    }
    if (openProbed(name_, flags_, db_))
        return;
    const QString message = db_.isOpen() ? db_.errorMessage() : L("açılamadı", "could not be opened");
    db_.close();
    throw SystemError(QStringLiteral("sqlite"), 1, message);
}

SQLiteRO::SQLiteRO(const QString& source, const QByteArray& name, int flags, std::shared_ptr<const PrivateDir> copy)
    : ForeignDatabase(source), name_(name), flags_(flags), copy_(std::move(copy))
{
    if (!openProbed(name_, flags_, db_)) {
        const QString message = db_.isOpen() ? db_.errorMessage() : L("açılamadı", "could not be opened");
        db_.close();
        throw SystemError(QStringLiteral("sqlite"), 1, message);
    }
    if (!copy_ && !(flags_ & SQLITE_OPEN_URI))
        sqlite3_busy_timeout(db_.handle(), 2000);
}

SQLiteRO SQLiteRO::another() const
{
    if (name_ == SQLite::plainFileName(source_) && !copy_)
        return SQLiteRO(source_); // checked anew, as the first was
    return SQLiteRO(source_, name_, flags_, copy_);
}
