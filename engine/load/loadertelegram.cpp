#include "engine/archive/archivestore.h"
#include "engine/load/loader.h"
#include "engine/sources/macreaders.h"
#include "engine/sources/telegramexport.h"

ChatImportSummary Loader::importTelegram(const QString& path)
{
    // The Contacts entries only help matching: without them (no access, no file) the export's own
    // contact list still matches, so their problems are not reported here.
    LoadResult ignored;
    const QList<PhoneEntry> contacts = loadContacts(ignored);
    const TelegramExport::Parsed parsed = TelegramExport::parse(path, contacts);
    ArchiveStore store;
    store.replaceChatStats(QStringLiteral("telegram"), parsed.rows, parsed.summary);
    return parsed.summary;
}
