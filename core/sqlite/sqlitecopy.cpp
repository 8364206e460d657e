#include "core/sqlite/sqlitecopy.h"

#include "core/errors.h"
#include "core/io/foreignfile.h"
#include "core/lang.h"

#include <QFileInfo>

SQLiteCopy::SQLiteCopy(const QString& path) : ForeignDatabase(path), dir_(PrivateDir::create())
{
    const QString name = QFileInfo(path).fileName();
    ForeignFile source(path);
    const QString copy = dir_.copyIn(source, name);
    for (const char* suffix : {"-wal", "-shm"}) {
        const QString journal = path + QLatin1String(suffix);
        if (!ForeignFile::present(journal))
            continue;
        try {
            ForeignFile file(journal);
            dir_.copyIn(file, name + QLatin1String(suffix));
        } catch (const WrongFileKind&) {
            // A link, pipe or device in a journal's place is no journal: refuse the database.
            throw;
        } catch (const SystemError&) {
            // Without its journal the copy still reads as the last checkpoint left it.
        }
    }
    sqlite3* handle = nullptr;
    const int rc = sqlite3_open_v2(SQLite::plainFileName(copy).constData(), &handle, SQLITE_OPEN_READWRITE, nullptr);
    db_ = SQLiteConnection(handle);
    // Opening succeeds on any file; a damaged one or one that is not a database shows only at
    // its first statement, and must be an error here rather than an empty read later.
    // The line names the file as its owner keeps it (the copy is gone by then) and SQLite's reason.
    if (rc != SQLITE_OK || !SQLite::probe(handle)) {
        const QString reason = handle ? db_.errorMessage() : QString::fromUtf8(sqlite3_errstr(rc));
        db_.close();
        throw SystemError(QStringLiteral("sqlite"), 1,
                          L(QStringLiteral("Veritabanı açılamadı: ") + path + QStringLiteral(": ") + reason,
                            QStringLiteral("Couldn't open the database: ") + path + QStringLiteral(": ") + reason));
    }
}
