/*
 * Condenses a LoadResult into a JSON object of counts and dates and stores it as an indented text
 * file. The one-argument writeSummary supplies the standard path and hands over to the
 * two-argument form, which builds the object and replaces the file. The result is only read, and a
 * failed write is not reported to the caller.
 */
#include "engine/load/loader.h"

#include "core/io/ownfolder.h"
#include "core/io/privatefile.h"
#include "core/paths.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonValue>

#include <algorithm>

namespace {

// An absent date becomes JSON null, so its key still appears in the summary.
QJsonValue dateValue(std::optional<Date> date)
{
    return date ? QJsonValue(Dates::isoUTC(*date)) : QJsonValue(QJsonValue::Null);
}

} // namespace

namespace Loader {

QJsonObject summary(const LoadResult& result, Date now)
{
    QJsonObject perYear;
    // JSON keys are text: 12 calls in 2023 become "2023": 12.
    for (auto it = result.callsPerYear.cbegin(); it != result.callsPerYear.cend(); ++it)
        perYear.insert(QString::number(it.key()), it.value());
    const auto notInContacts =
        std::count_if(result.rows.cbegin(), result.rows.cend(), [](const Row& row) { return !row.inContacts; });

    // QJsonObject keeps its keys sorted, at every level.
    QJsonObject o;
    o.insert(QStringLiteral("olusturuldu"), Dates::isoUTC(now));
    o.insert(QStringLiteral("arama_sayisi"), result.callCount);
    o.insert(QStringLiteral("en_eski_arama"), dateValue(result.oldestCall));
    o.insert(QStringLiteral("en_yeni_arama"), dateValue(result.newestCall));
    o.insert(QStringLiteral("yillara_gore_arama"), perYear);
    o.insert(QStringLiteral("rehber_numara_sayisi"), result.contactNumbers);
    o.insert(QStringLiteral("tarihli_kisi_sayisi"), result.contactsWithDate);
    o.insert(QStringLiteral("en_eski_kayit_tarihi"), dateValue(result.oldestCreated));
    o.insert(QStringLiteral("rehberde_olmayan_numara"), qint64(notInContacts));
    o.insert(QStringLiteral("erisim_gerekli"), result.needsAccess);
    o.insert(QStringLiteral("hata_sayisi"), qint64(result.errors.size()));
    // Nested maps such as kanal_kisi become nested objects. PeopleBuilder::build adds its counts
    // to matchStats, so a summary taken earlier lacks them.
    o.insert(QStringLiteral("eslesme"), QJsonObject::fromVariantMap(result.matchStats));
    return o;
}

void writeSummary(const LoadResult& result) noexcept
{
    writeSummary(result, Paths::summaryFile());
}

void writeSummary(const LoadResult& result, const QString& path) noexcept
{
    try {
        // An empty path means no summary is wanted: neither folder nor file is touched.
        if (path.isEmpty())
            return;
        OwnFolder::makePath(QFileInfo(path).absolutePath()); // a failure shows as the write's
        PrivateFile::replace(path, QJsonDocument(summary(result)).toJson(QJsonDocument::Indented));
    } catch (...) {
        // The summary is for someone looking by hand; it must never disturb the load.
    }
}

} // namespace Loader
