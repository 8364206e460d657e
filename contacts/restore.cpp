/*
 * Works out which cards of a backup file are absent from Contacts and writes chosen cards to a
 * private .vcf file. What Contacts holds is gathered into sets of keys and normalised names,
 * either from the people of a load by index() or from the store itself by held(). plan() takes the
 * cards that read() returned and sorts out the missing ones through missing() and holding(),
 * unless the index carries a refusal. writeTemp() stands apart from the comparison and writes
 * whatever cards it is given.
 */
#include "contacts/restore.h"

#include "contacts/backupwriter.h"
#include "contacts/cleanuperror.h"
#include "contacts/contactcleaner.h"
#include "contacts/duplicates.h"
#include "core/errors.h"
#include "core/io/ownfolder.h"
#include "core/io/stagedfile.h"
#include "core/lang.h"
#include "core/phonekey.h"
#include "platform/contactstore.h"
#include "platform/vcard.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>

namespace Restore {

QList<BackupFile> deletedFiles()
{
    return BackupFile::listed(ContactCleaner::backupDir(),
                              {QStringLiteral("silinen-kisiler-"), QStringLiteral("birlestirilen-kisiler-")});
}

bool isMergeBackup(const BackupFile& file)
{
    // Looks at the file name alone, so a folder with the same prefix in its name does not make a
    // deletion backup look like a merge.
    return QFileInfo(file.path).fileName().startsWith(QLatin1String("birlestirilen-"));
}

VCard::Cards read(const QString& path, const std::atomic<bool>* stop)
{
    return VCard::read(path, stop);
}

QString name(const Contact& card)
{
    QStringList parts;
    for (const QString* part : {&card.givenName, &card.middleName, &card.familyName})
        if (!part->isEmpty())
            parts.append(*part);
    return parts.isEmpty() ? card.organizationName : parts.join(QLatin1Char(' '));
}

Index index(const QList<Person>& people)
{
    Index out;
    for (const Person& p : people) {
        // Someone known only from the records has no card, and counting them as held would hide
        // the very card that could be restored.
        if (!p.inContacts)
            continue;
        for (const PersonNumber& n : p.numbers)
            out.keys.insert(PhoneKey::make(n.number));
        for (const QString& e : p.emails)
            out.keys.insert(PhoneKey::make(e));
        // A nameless person puts an empty name in the set; holding() answers unknown before
        // looking up an empty name, so it matches no card.
        out.names.insert(Duplicates::normalName(p.name));
    }
    out.keys.remove(QString());
    return out;
}

Index index(const LoadResult& result)
{
    Index out = index(result.people);
    out.refused = refusal(result);
    return out;
}

QString refusal(const LoadResult& result)
{
    if (result.needsAccess)
        return L("Bu yedek rehberinle karşılaştırılamıyor: son yüklemede rehberi okuma izni yoktu.",
                 "This backup can't be compared with your Contacts: the last load had no permission to read "
                 "Contacts.");
    return cannotCompare(result);
}

QString cannotCompare(const LoadResult& result)
{
    if (result.contactsProblem.isEmpty())
        return {};
    return L(QStringLiteral("Bu yedek rehberinle karşılaştırılamıyor: son yüklemede rehberin bir bölümü okunamadı, "
                            "eksik görünen kişiler rehberde olabilir.\n"),
             QStringLiteral("This backup can't be compared with your Contacts: part of Contacts couldn't be read in "
                            "the last load, so contacts that look missing may be there.\n")) +
           result.contactsProblem;
}

Index held()
{
    Index out;
    ContactStore::enumerateContacts(
        ContactKey::givenName | ContactKey::middleName | ContactKey::familyName | ContactKey::organizationName |
            ContactKey::phoneNumbers | ContactKey::emailAddresses,
        EntryParts::valuesOnly, [](const Container&) {},
        [&](Contact&& card) {
            // The same key function serves holding(), so both sides of the comparison are built
            // alike. `refused` stays empty here: a store that cannot be read throws instead.
            out.keys.unite(ContactCleaner::keys(card));
            if (QString normal = Duplicates::normalName(name(card)); !normal.isEmpty())
                out.names.insert(std::move(normal));
        });
    return out;
}

Holding holding(const Contact& card, const QSet<QString>& keys, const QSet<QString>& names)
{
    const QSet<QString> own = ContactCleaner::keys(card);
    // Keys decide alone when there are any. A card whose one number is unknown is missing even if
    // its name is in `names`, while one known key out of three is enough for held.
    if (!own.isEmpty())
        return own.intersects(keys) ? Holding::held : Holding::missing;
    const QString normal = Duplicates::normalName(name(card));
    if (normal.isEmpty())
        return Holding::unknown;
    return names.contains(normal) ? Holding::held : Holding::missing;
}

QList<Contact> missing(const QList<Contact>& cards, const QSet<QString>& keys, const QSet<QString>& names)
{
    QList<Contact> out;
    for (const Contact& c : cards)
        if (holding(c, keys, names) == Holding::missing)
            out.append(c);
    return out;
}

Plan plan(VCard::Cards read, const Index& index)
{
    Plan out;
    out.all = std::move(read.cards);
    out.damaged = read.damaged;
    out.refused = index.refused;
    // Judged against a partial load, cards that are in Contacts would pass for missing.
    if (out.refused.isEmpty())
        out.missing = missing(out.all, index.keys, index.names);
    return out;
}

QString tempDir()
{
    // A relative value would depend on the current directory, so it is treated like an unset one.
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return base + QStringLiteral("/Korvalo-geri-yukleme");
}

QString writeTemp(const QList<Contact>& cards, const QString& name)
{
    if (cards.isEmpty())
        throw BackupError(L("geri yüklenecek kişi yok", "there are no contacts to restore"));
    const QString folder = tempDir();
    OwnFolder::renew(folder);
    QString fileName = name;
    // A slash would point into a subfolder: "a/b" becomes "a-b.vcf".
    fileName.replace(QLatin1Char('/'), QLatin1Char('-'));
    // A NUL would end the name early at the system call.
    fileName.replace(QChar(0), QLatin1Char('-'));
    if (!fileName.endsWith(QLatin1String(".vcf")))
        fileName += QLatin1String(".vcf");
    const QString path = folder + QLatin1Char('/') + fileName;
    StagedFile file(folder);
    VCard::serialize(cards, [&](QByteArrayView piece) { file.write(piece); });
    // place() answers false instead of throwing when it does not put the file there; that is
    // reported as a name already taken.
    if (!file.place(path))
        throw SystemError::ownFile(EEXIST, path);
    return path;
}

} // namespace Restore
