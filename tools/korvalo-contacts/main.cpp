// korvalo-contacts: runs one contact operation exactly as the application does, with this
// process's environment (so KORVALO_ABDIR, KORVALO_CONTACT_BACKUP_DIR and KORVALO_DELETED_DIR
// apply), and prints its result as JSON on standard output.
//
//   korvalo-contacts [--compact] COMMAND
//
//   containers        the store's authorisation status and its containers (one per database file)
//   cards [--unified] every card with every property, container by container; --unified joins the
//                     cards the store links across accounts into one contact, as a full backup does
//   backup            a full backup: the file written and the number of cards in it
//   backups           the full backups, newest first
//   duplicates        the duplicate scan: every card's summary (with the file that holds it: two
//                     files may use one identifier) and the groups, without those the archive
//                     holds as hidden
//   delete [--dry-run] ID...
//                     the people with these ids from a load: their cards, the delete plan, then the
//                     verified backup and the deletion (--dry-run: the plan only)
//   merge --keep ID [--dry-run] ID...
//                     the merge plan of the card ID kept and the other cards, then the verified
//                     backup and the merge (--dry-run: the plan only)
//   restore-plan FILE the cards of a vCard file that Contacts lacks, judged by a load's people;
//                     refused (status 2) when that load did not read Contacts whole
//   add-contacts FILE what the add-contacts window does once confirmed: the file's cards added as
//                     new cards in one save
//
// Exit status: 0 after the command, 1 for a wrong command line, 2 when the command fails or its
// output cannot be written (the reason on standard error).
//
// A command that opens the archive (delete, merge, duplicates, restore-plan) tells a lost archive
// whose loss the loads have not told twice yet: "archiveLost" in its output and the line on
// standard error.
//
// Every command that opens the store (all but backups) first finishes a deletion or merge that was
// interrupted between the commits of its files (SaveJournal::finish): "interruptedSave" in its
// output and the line on standard error, before anything else.

#include "contacts/addcontacts.h"
#include "contacts/cleanuperror.h"
#include "contacts/contactbackup.h"
#include "contacts/contactcleaner.h"
#include "contacts/contactmerger.h"
#include "contacts/duplicates.h"
#include "contacts/mergeerror.h"
#include "contacts/restore.h"
#include "contacts/savejournal.h"
#include "core/errors.h"
#include "core/io/standardstreams.h"
#include "engine/archive/archivestore.h"
#include "engine/load/loader.h"
#include "platform/contactformatter.h"
#include "platform/contactstore.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>

namespace {

QString statusName(AuthorizationStatus s)
{
    switch (s) {
    case AuthorizationStatus::notDetermined: return QStringLiteral("notDetermined");
    case AuthorizationStatus::restricted: return QStringLiteral("restricted");
    case AuthorizationStatus::denied: return QStringLiteral("denied");
    case AuthorizationStatus::authorized: return QStringLiteral("authorized");
    }
    return {};
}

QString typeName(Container::Type t)
{
    switch (t) {
    case Container::Type::unassigned: return QStringLiteral("unassigned");
    case Container::Type::local: return QStringLiteral("local");
    case Container::Type::exchange: return QStringLiteral("exchange");
    case Container::Type::cardDAV: return QStringLiteral("cardDAV");
    }
    return {};
}

QJsonValue dateJson(const DateParts& d)
{
    const auto two = [](int n) { return QString::number(n).rightJustified(2, QLatin1Char('0')); };
    return QString((d.year ? QString::number(*d.year).rightJustified(4, QLatin1Char('0')) : QStringLiteral("-")) +
                   QLatin1Char('-') + two(d.month) + QLatin1Char('-') + two(d.day));
}

template <typename T, typename F> QJsonArray entries(const QList<Labeled<T>>& list, F&& value)
{
    QJsonArray out;
    for (const Labeled<T>& e : list)
        out.append(QJsonObject{{QStringLiteral("label"), e.label},
                               {QStringLiteral("value"), value(e.value)},
                               {QStringLiteral("identifier"), e.identifier}});
    return out;
}

QJsonObject cardJson(const Contact& c)
{
    const auto text = [](const QString& v) { return QJsonValue(v); };
    return {
        {QStringLiteral("identifier"), c.identifier},
        {QStringLiteral("linkedIdentifiers"), QJsonArray::fromStringList(c.linkedIdentifiers)},
        {QStringLiteral("fullName"), ContactFormatter::fullName(c).value_or(QString())},
        {QStringLiteral("namePrefix"), c.namePrefix},
        {QStringLiteral("givenName"), c.givenName},
        {QStringLiteral("middleName"), c.middleName},
        {QStringLiteral("familyName"), c.familyName},
        {QStringLiteral("nameSuffix"), c.nameSuffix},
        {QStringLiteral("nickname"), c.nickname},
        {QStringLiteral("organizationName"), c.organizationName},
        {QStringLiteral("departmentName"), c.departmentName},
        {QStringLiteral("jobTitle"), c.jobTitle},
        {QStringLiteral("phoneNumbers"), entries(c.phoneNumbers, text)},
        {QStringLiteral("emailAddresses"), entries(c.emailAddresses, text)},
        {QStringLiteral("postalAddresses"),
         entries(c.postalAddresses,
                 [](const PostalAddress& a) {
                     return QJsonObject{{QStringLiteral("street"), a.street},
                                        {QStringLiteral("subLocality"), a.subLocality},
                                        {QStringLiteral("city"), a.city},
                                        {QStringLiteral("subAdministrativeArea"), a.subAdministrativeArea},
                                        {QStringLiteral("state"), a.state},
                                        {QStringLiteral("postalCode"), a.postalCode},
                                        {QStringLiteral("country"), a.country},
                                        {QStringLiteral("isoCountryCode"), a.isoCountryCode},
                                        {QStringLiteral("mailing"), ContactFormatter::mailingAddress(a)}};
                 })},
        {QStringLiteral("urlAddresses"), entries(c.urlAddresses, text)},
        {QStringLiteral("socialProfiles"), entries(c.socialProfiles,
                                                   [](const SocialProfile& p) {
                                                       return QJsonObject{
                                                           {QStringLiteral("urlString"), p.urlString},
                                                           {QStringLiteral("username"), p.username},
                                                           {QStringLiteral("userIdentifier"), p.userIdentifier},
                                                           {QStringLiteral("service"), p.service}};
                                                   })},
        {QStringLiteral("instantMessageAddresses"),
         entries(
             c.instantMessageAddresses,
             [](const InstantMessageAddress& a) {
                 return QJsonObject{{QStringLiteral("username"), a.username}, {QStringLiteral("service"), a.service}};
             })},
        {QStringLiteral("dates"), entries(c.dates, dateJson)},
        {QStringLiteral("birthday"), c.birthday ? dateJson(*c.birthday) : QJsonValue()},
        {QStringLiteral("imageData"),
         c.imageData.isEmpty() ? QJsonValue() : QJsonValue(QString::fromLatin1(c.imageData.toBase64()))},
        {QStringLiteral("contactRelations"), entries(c.contactRelations, text)},
        {QStringLiteral("note"), c.note}};
}

QJsonObject containers()
{
    QJsonArray list;
    for (const Container& c : ContactStore::containers())
        list.append(QJsonObject{{QStringLiteral("identifier"), c.identifier},
                                {QStringLiteral("name"), c.name},
                                {QStringLiteral("type"), typeName(c.type)},
                                {QStringLiteral("path"), c.path}});
    return {{QStringLiteral("authorization"), statusName(ContactStore::authorizationStatus())},
            {QStringLiteral("defaultContainer"), ContactStore::defaultContainerIdentifier()},
            {QStringLiteral("containers"), list}};
}

QJsonObject cards(bool unified)
{
    QJsonArray list;
    if (unified) {
        for (const Contact& c : ContactStore::contacts({ContactKeySets::all, std::nullopt, std::nullopt, true}))
            list.append(cardJson(c));
    } else {
        QString container;
        ContactStore::enumerateContacts(
            ContactKeySets::all, EntryParts::all, [&](const Container& c) { container = c.identifier; },
            [&](Contact&& c) {
                QJsonObject o = cardJson(c);
                o.insert(QStringLiteral("container"), container);
                list.append(o);
            });
    }
    return {{QStringLiteral("unified"), unified},
            {QStringLiteral("count"), qint64(list.size())},
            {QStringLiteral("cards"), list}};
}

QJsonObject backup()
{
    const ContactBackup::Made made = ContactBackup::backUp();
    return {{QStringLiteral("path"), made.path}, {QStringLiteral("count"), qint64(made.count)}};
}

QJsonObject backups()
{
    QJsonArray list;
    for (const BackupFile& f : ContactBackup::list())
        list.append(QJsonObject{{QStringLiteral("path"), f.path},
                                {QStringLiteral("date"), Dates::isoUTC(f.date)},
                                {QStringLiteral("size"), f.size}});
    return {{QStringLiteral("folder"), ContactBackup::dir()}, {QStringLiteral("backups"), list}};
}

QJsonArray summariesJson(const QList<DupCard>& cards)
{
    QJsonArray out;
    for (const DupCard& c : cards)
        out.append(QJsonObject{{QStringLiteral("id"), c.id},
                               {QStringLiteral("name"), c.name},
                               {QStringLiteral("org"), c.org},
                               {QStringLiteral("numbers"), QJsonArray::fromStringList(c.numbers)},
                               {QStringLiteral("emails"), QJsonArray::fromStringList(c.emails)},
                               {QStringLiteral("account"), c.account},
                               {QStringLiteral("container"), c.container},
                               {QStringLiteral("displayName"), c.displayName()}});
    return out;
}

QJsonObject duplicates()
{
    const QList<DupCard> cards = Duplicates::scan();
    // Hidden groups the archive cannot give are shown, and said so: hiding is no protection.
    const std::optional<QSet<QString>> hidden = Loader::dupIgnored();
    QJsonArray groups;
    for (const DuplicateGroup& g : Duplicates::groups(cards, hidden.value_or(QSet<QString>())))
        groups.append(QJsonObject{{QStringLiteral("id"), g.id},
                                  {QStringLiteral("title"), g.title()},
                                  {QStringLiteral("reason"), g.reason == DuplicateGroup::Reason::sameName
                                                                 ? QStringLiteral("sameName")
                                                                 : QStringLiteral("sameNumber")},
                                  {QStringLiteral("shared"), QJsonArray::fromStringList(g.shared)},
                                  {QStringLiteral("cards"), summariesJson(g.cards)}});
    return {{QStringLiteral("cardCount"), qint64(cards.size())},
            {QStringLiteral("hiddenRead"), hidden.has_value()},
            {QStringLiteral("groups"), groups}};
}

QJsonObject deletePlanJson(const DeletePlan& plan)
{
    QStringList cards;
    for (const Contact& c : plan.cards)
        cards.append(c.identifier);
    QStringList people(plan.personIDs.cbegin(), plan.personIDs.cend());
    people.sort();
    return {{QStringLiteral("cards"), QJsonArray::fromStringList(cards)},
            {QStringLiteral("personIDs"), QJsonArray::fromStringList(people)},
            {QStringLiteral("lines"), QJsonArray::fromStringList(plan.lines)},
            {QStringLiteral("notInContacts"), plan.notInContacts},
            {QStringLiteral("notFound"), QJsonArray::fromStringList(plan.notFound)},
            {QStringLiteral("mismatched"), QJsonArray::fromStringList(plan.mismatched)},
            {QStringLiteral("protected"), QJsonArray::fromStringList(plan.protectedNames)}};
}

// The people come from a load, as the cleanup pane has them; an id the load does not know is a
// wrong command line (exit 1), never silently nobody. The plan is printed whatever comes of the
// deletion, with the deletion's failure beside it (exit 2). Returns the exit status.
int deletePeople(const QStringList& ids, bool dryRun, QJsonObject& out)
{
    const LoadResult load = Loader::load();
    QList<Person> chosen;
    for (const QString& id : ids) {
        const auto person =
            std::find_if(load.people.cbegin(), load.people.cend(), [&](const Person& p) { return p.id == id; });
        if (person == load.people.cend()) {
            std::fprintf(stderr, "korvalo-contacts: no person with the id %s in the load\n", qPrintable(id));
            return 1;
        }
        chosen.append(*person);
    }
    const DeletePlan plan = ContactCleaner::prepare(chosen);
    out = {{QStringLiteral("plan"), deletePlanJson(plan)}, {QStringLiteral("dryRun"), dryRun}};
    if (dryRun)
        return 0;
    ContactCleaner::Deletion done;
    try {
        // The protected list is read again: it may have changed since the plan.
        done = ContactCleaner::backupAndDelete(plan);
    } catch (const KorvaloError& e) {
        out.insert(QStringLiteral("error"), e.description());
        std::fprintf(stderr, "korvalo-contacts: %s\n", qPrintable(e.description()));
        return 2;
    }
    out.insert(QStringLiteral("deleted"), done.deleted);
    out.insert(QStringLiteral("backup"), done.backup);
    // The deletion stands whether or not the cleanup list's write succeeds.
    try {
        ContactCleaner::leaveCleanup(plan.personIDs);
    } catch (const KorvaloError& e) {
        out.insert(QStringLiteral("cleanupListError"), e.description());
    }
    return 0;
}

QJsonObject mergePlanJson(const MergePlan& plan)
{
    QStringList remove;
    for (const Contact& c : plan.remove)
        remove.append(c.identifier);
    QStringList lost(plan.lostKeys().cbegin(), plan.lostKeys().cend());
    lost.sort();
    return {{QStringLiteral("keep"), plan.keep.identifier},
            {QStringLiteral("remove"), QJsonArray::fromStringList(remove)},
            {QStringLiteral("addedNumbers"), QJsonArray::fromStringList(plan.addedNumbers)},
            {QStringLiteral("addedEmails"), QJsonArray::fromStringList(plan.addedEmails)},
            {QStringLiteral("addedOther"), plan.addedOther},
            {QStringLiteral("lostKeys"), QJsonArray::fromStringList(lost)},
            {QStringLiteral("merged"), cardJson(plan.merged)}};
}

// The group is the kept card and the others, in that order, fetched as the merge sheet fetches
// its group; a card is named by its identifier alone, in whichever file holds it. The plan is
// printed whatever comes of the merge, with the merge's failure beside it (exit 2).
int mergeCards(const QString& keep, const QStringList& others, bool dryRun, QJsonObject& out)
{
    QList<DupCard> group;
    for (const QString& id : QStringList{keep} + others) {
        DupCard card;
        card.id = id;
        group.append(card);
    }
    // Planned by place, as the sheet plans: a card of another file that shares the kept one's
    // identifier is merged too, not left behind.
    const std::optional<MergePlan> plan = ContactMerger::planAt(ContactMerger::fetchGroup(group), 0);
    if (!plan)
        throw MergeError::tooFew();
    out = {{QStringLiteral("plan"), mergePlanJson(*plan)}, {QStringLiteral("dryRun"), dryRun}};
    if (dryRun)
        return 0;
    try {
        out.insert(QStringLiteral("backup"), ContactMerger::backupAndMerge(*plan));
    } catch (const KorvaloError& e) {
        out.insert(QStringLiteral("error"), e.description());
        std::fprintf(stderr, "korvalo-contacts: %s\n", qPrintable(e.description()));
        return 2;
    }
    out.insert(QStringLiteral("deleted"), qint64(plan->remove.size()));
    return 0;
}

// The cards of the file that Contacts lacks, judged by the people of a load as the restore sheet
// judges them.
QJsonObject restorePlan(const QString& file)
{
    VCard::Cards read = Restore::read(file);
    const Restore::Plan plan = Restore::plan(std::move(read), Restore::index(Loader::load()));
    if (!plan.refused.isEmpty())
        throw SystemError(QStringLiteral("restore"), 1, plan.refused);
    QJsonArray missing;
    for (const Contact& c : plan.missing) {
        QJsonObject o = cardJson(c);
        o.insert(QStringLiteral("listedName"), Restore::name(c));
        missing.append(o);
    }
    return {{QStringLiteral("file"), file},
            {QStringLiteral("count"), qint64(plan.all.size())},
            {QStringLiteral("damaged"), qint64(plan.damaged)},
            {QStringLiteral("missingCount"), qint64(missing.size())},
            {QStringLiteral("missing"), missing}};
}

QJsonObject addContacts(const QString& file)
{
    VCard::Cards read = AddContacts::read(file);
    const AddContacts::Added added = AddContacts::add(std::move(read.cards));
    QJsonArray list;
    for (qsizetype i = 0; i < added.identifiers.size(); ++i)
        list.append(QJsonObject{{QStringLiteral("identifier"), added.identifiers[i]},
                                {QStringLiteral("name"), added.names[i]}});
    return {{QStringLiteral("container"), added.container},
            {QStringLiteral("added"), qint64(list.size())},
            {QStringLiteral("damaged"), qint64(read.damaged)},
            {QStringLiteral("cards"), list}};
}

// The line of a lost archive, while its record stands; none when the archive cannot be opened (the
// command has said so). Only after a command that opened the archive: opening one where there is
// none makes it.
std::optional<QString> archiveLoss()
{
    try {
        return ArchiveStore().lost();
    } catch (const ArchiveError&) {
        return std::nullopt;
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Before anything is opened: a closed output would otherwise be the number of the next file,
    // and a change would be made that nothing can report.
    if (!StandardStreams::secure()) {
        std::fprintf(stderr, "korvalo-contacts: cannot write the output: the standard output is closed\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Runs one Korvalo contact operation and prints its result as JSON.\n\nCommands:\n"
                       "  containers        the store's status and its containers\n"
                       "  cards [--unified] every card with every property\n"
                       "  backup            write a full backup\n"
                       "  backups           list the full backups\n"
                       "  duplicates        the duplicate scan and its groups\n"
                       "  delete [--dry-run] ID...\n"
                       "                    delete the people with these ids from a load, after a backup\n"
                       "  merge --keep ID [--dry-run] ID...\n"
                       "                    merge the cards into the kept one, after a backup\n"
                       "  restore-plan FILE the cards of a vCard file that Contacts lacks\n"
                       "  add-contacts FILE add the cards of a vCard file to Contacts"));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("containers, cards, backup, backups, duplicates, delete, merge, "
                                                "restore-plan or add-contacts"));
    const QCommandLineOption compact(QStringLiteral("compact"), QStringLiteral("Print the JSON on one line."));
    const QCommandLineOption unified(QStringLiteral("unified"),
                                     QStringLiteral("cards: join linked cards of several accounts into one contact."));
    const QCommandLineOption dryRun(QStringLiteral("dry-run"), QStringLiteral("delete, merge: print the plan only."));
    const QCommandLineOption keep(QStringLiteral("keep"), QStringLiteral("merge: the card that stays."),
                                  QStringLiteral("ID"));
    parser.addOptions({compact, unified, dryRun, keep});
    parser.process(app); // exits with status 1 on an unknown option
    const QStringList args = parser.positionalArguments();
    const QString command = args.value(0);
    const bool deleting = command == QLatin1String("delete");
    const bool merging = command == QLatin1String("merge");
    const bool withFile = command == QLatin1String("restore-plan") || command == QLatin1String("add-contacts");
    const qsizetype arguments = deleting || merging ? qMax(args.size(), 2) : withFile ? 2 : 1;
    if (args.size() != arguments || (parser.isSet(unified) && command != QLatin1String("cards")) ||
        (parser.isSet(dryRun) && !deleting && !merging) || (parser.isSet(keep) != merging)) {
        std::fprintf(stderr, "%s\n", qPrintable(parser.helpText()));
        return 1;
    }

    const QStringList opensTheStore = {QStringLiteral("containers"),   QStringLiteral("cards"),
                                       QStringLiteral("backup"),       QStringLiteral("duplicates"),
                                       QStringLiteral("delete"),       QStringLiteral("merge"),
                                       QStringLiteral("restore-plan"), QStringLiteral("add-contacts")};
    std::optional<QString> interrupted;
    if (opensTheStore.contains(command)) {
        interrupted = SaveJournal::finish();
        if (interrupted)
            std::fprintf(stderr, "korvalo-contacts: %s\n", qPrintable(*interrupted));
    }

    QJsonObject result;
    int status = 0;
    try {
        if (command == QLatin1String("containers"))
            result = containers();
        else if (command == QLatin1String("cards"))
            result = cards(parser.isSet(unified));
        else if (command == QLatin1String("backup"))
            result = backup();
        else if (command == QLatin1String("backups"))
            result = backups();
        else if (command == QLatin1String("duplicates"))
            result = duplicates();
        else if (deleting) {
            status = deletePeople(args.mid(1), parser.isSet(dryRun), result);
            if (status == 1)
                return status;
        } else if (merging) {
            status = mergeCards(parser.value(keep), args.mid(1), parser.isSet(dryRun), result);
        } else if (command == QLatin1String("restore-plan")) {
            result = restorePlan(args[1]);
        } else if (command == QLatin1String("add-contacts")) {
            result = addContacts(args[1]);
        } else {
            std::fprintf(stderr, "korvalo-contacts: unknown command %s\n", qPrintable(command));
            return 1;
        }
    } catch (const KorvaloError& e) {
        std::fprintf(stderr, "korvalo-contacts: %s\n", qPrintable(e.description()));
        return 2;
    }
    if (deleting || (merging && !parser.isSet(dryRun)) || command == QLatin1String("duplicates") ||
        command == QLatin1String("restore-plan"))
        if (const std::optional<QString> lost = archiveLoss()) {
            result.insert(QStringLiteral("archiveLost"), *lost);
            std::fprintf(stderr, "korvalo-contacts: %s\n", qPrintable(*lost));
        }
    if (interrupted)
        result.insert(QStringLiteral("interruptedSave"), *interrupted);
    const QByteArray json =
        QJsonDocument(result).toJson(parser.isSet(compact) ? QJsonDocument::Compact : QJsonDocument::Indented);
    if (const QString failure = StandardStreams::print(json); !failure.isEmpty()) {
        std::fprintf(stderr, "korvalo-contacts: cannot write the output: %s\n", qPrintable(failure));
        return 2;
    }
    return status;
}
