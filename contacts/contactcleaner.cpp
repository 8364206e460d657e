#include "contacts/contactcleaner.h"

#include "contacts/backupfile.h"
#include "contacts/backupwriter.h"
#include "contacts/cleanuperror.h"
#include "contacts/savejournal.h"
#include "core/dates.h"
#include "core/errors.h"
#include "core/lang.h"
#include "core/phonekey.h"
#include "engine/archive/archivestore.h"
#include "engine/load/loader.h"
#include "engine/records/protection.h"
#include "platform/contactformatter.h"
#include "platform/vcard.h"

#include <QHash>

namespace ContactCleaner {

namespace {

QString line(const Person& person, qsizetype cards)
{
    QString text = person.displayName() + QStringLiteral(" \u2014 ") +
                   (person.numbers.isEmpty() ? person.emails.value(0) : person.numbers.first().number);
    if (cards >= 2)
        text += QStringLiteral(" (") + QString::number(cards) + L(" kart)", " cards)");
    return text;
}

QString cardName(const Contact& card)
{
    return ContactFormatter::fullName(card).value_or(card.organizationName);
}

} // namespace

QList<Contact> fetchCards(const QStringList& identifiers)
{
    if (identifiers.isEmpty())
        return {};
    // Never unified: a linked card of another account is taken only when its own id is asked for.
    return ContactStore::contacts(
        {VCard::requiredKeys | ContactFormatter::requiredKeys | ContactKey::phoneNumbers | ContactKey::emailAddresses,
         identifiers, std::nullopt, false});
}

QSet<QString> keys(const Contact& card)
{
    QSet<QString> out;
    for (const Labeled<QString>& n : card.phoneNumbers)
        if (QString key = PhoneKey::make(n.value); !key.isEmpty())
            out.insert(std::move(key));
    for (const Labeled<QString>& e : card.emailAddresses)
        if (QString key = PhoneKey::make(e.value); !key.isEmpty())
            out.insert(std::move(key));
    return out;
}

QSet<QString> protectedKeys()
{
    try {
        const ArchiveStore archive;
        if (archive.damage() && archive.listsMissing())
            throw CleanupError::protectedListUnreadable(*archive.damage());
        if (archive.lossUnseen())
            throw CleanupError::archiveLost(*archive.lost());
        return archive.protectedKeys();
    } catch (const ArchiveError& e) {
        throw CleanupError::protectedListUnreadable(e.description());
    }
}

DeletePlan plan(const QList<Person>& people, const QList<Contact>& cards, const QSet<QString>& protectedKeys)
{
    // Two accounts may each hold a card with the same identifier: a person's identifier stands for
    // every such card, each named by its account and identifier. A card that comes twice counts
    // once, the first one.
    QHash<QString, QList<qsizetype>> byID;
    QSet<QString> seen;
    for (qsizetype i = 0; i < cards.size(); ++i)
        if (!seen.contains(cards[i].locator())) {
            seen.insert(cards[i].locator());
            byID[cards[i].identifier].append(i);
        }

    DeletePlan out;
    QSet<QString> claimed;
    for (const Person& person : people) {
        if (!person.inContacts) {
            ++out.notInContacts;
            continue;
        }
        if (Protection::isProtected(person, protectedKeys)) {
            out.protectedNames.append(person.displayName());
            continue;
        }
        const QSet<QString> own = Protection::keys(person);
        bool protectedCard = false;
        bool mismatch = false;
        QList<qsizetype> found;
        for (const QString& uid : person.cardUIDs) {
            for (const qsizetype at : byID.value(uid)) {
                if (claimed.contains(cards[at].locator()))
                    continue;
                const QSet<QString> cardKeys = keys(cards[at]);
                if (cardKeys.intersects(protectedKeys)) {
                    protectedCard = true;
                    continue;
                }
                if (!cardKeys.intersects(own)) {
                    mismatch = true;
                    continue;
                }
                found.append(at);
                claimed.insert(cards[at].locator());
            }
        }
        if (protectedCard) {
            out.protectedNames.append(person.displayName());
            // Its other cards go back: a later person that shares a key with them may take them.
            for (const qsizetype i : std::as_const(found))
                claimed.remove(cards[i].locator());
            continue;
        }
        if (!found.isEmpty()) {
            for (const qsizetype i : std::as_const(found))
                out.cards.append(cards[i]);
            out.personIDs.insert(person.id);
            out.lines.append(line(person, found.size()));
        } else if (mismatch) {
            out.mismatched.append(person.displayName());
        } else {
            out.notFound.append(person.displayName());
        }
    }
    return out;
}

namespace {

QStringList cardIDs(const QList<Person>& people)
{
    QStringList ids;
    QSet<QString> seen;
    for (const Person& p : people)
        for (const QString& id : p.cardUIDs)
            if (!seen.contains(id)) {
                seen.insert(id);
                ids.append(id);
            }
    return ids;
}

} // namespace

DeletePlan prepare(const QList<Person>& people,
                   const std::function<QList<Contact>(const QStringList& identifiers)>& fetch,
                   const std::function<QSet<QString>()>& readProtected)
{
    const QList<Contact> cards = fetch(cardIDs(people));
    return plan(people, cards, readProtected());
}

Deletion backupAndDelete(const DeletePlan& plan, const QSet<QString>& protectedKeys,
                         const ContactStore::CommitCheck& failCommit,
                         const std::function<QList<Contact>(const QStringList& identifiers)>& fetch)
{
    // A save that was interrupted comes first: the store may no longer hold what the plan shows.
    SaveJournal::finishFirst();
    // The cards as the store holds them now: an edit since the plan is what the backup must keep,
    // and a number added since then may be protected.
    QStringList ids;
    for (const Contact& card : plan.cards)
        ids.append(card.identifier);
    // Each card is named by its account and identifier: two accounts may use the same identifier
    // for two different people.
    QHash<QString, Contact> now;
    for (Contact& card : fetch(ids))
        now.insert(card.locator(), std::move(card));

    QList<Contact> cards;
    cards.reserve(plan.cards.size());
    for (const Contact& planned : plan.cards) {
        // A card gone meanwhile keeps its planned form: the save below then fails as a whole.
        const auto at = now.constFind(planned.locator());
        const Contact& current = at != now.cend() ? *at : planned;
        for (const Contact* form : {&planned, &current})
            if (keys(*form).intersects(protectedKeys))
                throw CleanupError::protectedCard(cardName(*form));
        cards.append(current);
    }

    Deletion out;
    // The save counts each card's rows in the store against the card as the backup file holds it.
    QList<Contact> backedUp;
    out.backup = writeBackup(cards, QStringLiteral("silinen-kisiler"), &backedUp);
    ContactSaveRequest save;
    for (qsizetype i = 0; i < cards.size(); ++i)
        save.deleteContact(cards[i], backedUp.value(i));
    SaveJournal::save(SaveJournal::Kind::deletion, out.backup, save, failCommit);
    out.deleted = int(cards.size());
    return out;
}

Deletion backupAndDelete(const DeletePlan& plan)
{
    return backupAndDelete(plan, protectedKeys());
}

void leaveCleanup(const QSet<QString>& personIDs)
{
    Loader::setCleanup(personIDs, false);
}

QString backupDir()
{
    return BackupFile::folder("KORVALO_DELETED_DIR", QStringLiteral("Silinen kişiler"));
}

BackupWriter::Target backupTarget(const QString& prefix)
{
    BackupWriter::Target target;
    target.folder = backupDir();
    target.prefix = prefix + QLatin1Char('-');
    // The clock is read again for each candidate: a clash that spans a change of second moves on
    // to the new second's stamp and keeps counting.
    target.stamp = [] { return BackupFile::stamp(Dates::now()); };
    target.countedTR = "kart";
    target.countedEN = "cards";
    return target;
}

QString writeBackup(const QList<Contact>& cards, const QString& prefix, QList<Contact>* readBack)
{
    if (cards.isEmpty())
        throw BackupError(L("silinecek kart yok", "there are no cards to delete"));
    return BackupWriter::write(cards, backupTarget(prefix), readBack);
}

} // namespace ContactCleaner
