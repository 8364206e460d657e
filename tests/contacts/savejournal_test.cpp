// A deletion or merge whose process dies between the commits of two Contacts files: the journal
// it leaves, and the next opening of the store that finishes it, checking every card left against
// the backup read back from disk.
#include "contacts/contactcleaner.h"
#include "contacts/contactmerger.h"
#include "contacts/savejournal.h"
#include "core/lang.h"
#include "platform/contactstore.h"
#include "platform/vcard.h"
#include "tests/common/fixtures.h"
#include "tests/common/texts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>

#include <functional>
#include <map>

using Fixtures::ScopedEnv;
using Texts::list;
using Texts::S;

namespace {

// What a process killed in the middle of a save leaves: it is thrown from the commit check, so
// nothing after it runs and the files not yet committed roll back as a dead process's would.
struct Killed {};

// A commit check that kills the save right before `container`'s file commits.
ContactStore::CommitCheck killedBefore(const char* container)
{
    return [container](const QString& c) {
        if (c == QLatin1String(container))
            throw Killed();
        return false;
    };
}

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

struct SaveJournalTest : ::testing::Test {
    Fixtures::Scratch scratch;
    QString book = scratch.path(QStringLiteral("AddressBook"));
    QString main = book + QStringLiteral("/AddressBook-v22.abcddb");
    QString deleted = scratch.path(S("Silinen kişiler"));
    ScopedEnv abdir{"KORVALO_ABDIR", book};
    ScopedEnv deletedEnv{"KORVALO_DELETED_DIR", deleted};
    ScopedEnv archiveEnv{"KORVALO_ARCHIVE", scratch.path(QStringLiteral("arsiv.sqlite"))};
    ScopedEnv tmpdir{"TMPDIR", scratch.path()};

    void SetUp() override { Lang::set(false); }
    void TearDown() override { Lang::set(false); }

    // A fresh store of the recipe, nothing else in the scratch folder changed.
    void build(const char* recipe)
    {
        QDir(book).removeRecursively();
        QFile::remove(SaveJournal::path());
        Fixtures::run(QStringLiteral("addressbook.py"), {book, QStringLiteral("--recipe-json"), S(recipe)});
    }

    // Ayşe's two cards (one in each file), Burak's and Ece's; Kalan stays.
    void buildDeletion()
    {
        build(R"({
            "main": [{"uid": "A:ABPerson", "first": "Ayşe", "last": "Yılmaz", "phones": ["0532 111 22 33"]},
                     {"uid": "B:ABPerson", "first": "Burak", "phones": ["0533 222 33 44"]},
                     {"uid": "K:ABPerson", "first": "Kalan", "phones": ["0534 000 00 00"]}],
            "sources": {"ICLOUD": {"name": "iCloud", "cards": [
                     {"uid": "C:ABPerson", "first": "Ayşe", "last": "Yılmaz", "phones": ["0532 111 22 33"],
                      "emails": ["ayse@example.com"]},
                     {"uid": "E:ABPerson", "first": "Ece", "phones": ["0535 555 55 55"], "note": "kalsın"}]}}})");
    }

    static DeletePlan deletion(const QStringList& ids)
    {
        DeletePlan plan;
        plan.cards = ContactCleaner::fetchCards(ids);
        return plan;
    }

    // The deletion of A, B (main file) and C, E (iCloud), killed after the main file committed.
    // Answers the backup's path.
    QString killedDeletion()
    {
        buildDeletion();
        EXPECT_THROW(
            ContactCleaner::backupAndDelete(deletion(list({"A:ABPerson", "B:ABPerson", "C:ABPerson", "E:ABPerson"})),
                                            {}, killedBefore("ICLOUD")),
            Killed);
        const QStringList made = QDir(deleted).entryList(QDir::Files);
        EXPECT_EQ(made.size(), 1);
        return deleted + QLatin1Char('/') + made.value(0);
    }

    static QStringList stored()
    {
        QStringList out;
        for (const Contact& c : ContactStore::contacts({ContactKeySets::all, std::nullopt, std::nullopt, false}))
            out.append(c.containerIdentifier + QLatin1Char('/') + c.identifier.left(1));
        return out;
    }

    static Contact card(const char* id)
    {
        return ContactStore::contacts({ContactKeySets::all, list({id}), std::nullopt, false}).value(0);
    }

    // Every file of the Contacts folder (write-ahead logs and new files included), with its bytes.
    std::map<QString, QByteArray> folder() const
    {
        std::map<QString, QByteArray> out;
        QDirIterator it(book, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            out[path] = bytesOf(path);
        }
        return out;
    }

    static QJsonObject journal() { return QJsonDocument::fromJson(bytesOf(SaveJournal::path())).object(); }
};

} // namespace

// The journal a killed deletion leaves says what the save was about to do and what it did; the next
// opening of the store, or a new deletion, deletes what is left and unchanged, leaves the card that
// changed since, and tells it in one line naming the backup.
TEST_F(SaveJournalTest, AKilledDeletionIsFinishedByTheNextOpeningAndLeavesTheChangedCard)
{
    const std::pair<const char*, std::function<QString()>> openers[] = {
        {"the store opened again",
         [] {
             const std::optional<QString> line = SaveJournal::finish();
             EXPECT_TRUE(line);
             return line.value_or(QString());
         }},
        {"a new deletion, which then refuses",
         [&] {
             const QString prefix = S("This change wasn't made: an earlier change to Contacts had been interrupted and "
                                      "was dealt with first. ");
             const QString suffix = S(" Click Refresh and try again.");
             try {
                 ContactCleaner::backupAndDelete(deletion(list({"K:ABPerson"})), {});
             } catch (const SaveJournalError& e) {
                 const QString said = e.description();
                 EXPECT_TRUE(said.startsWith(prefix) && said.endsWith(suffix)) << said.toStdString();
                 return said.mid(prefix.size(), said.size() - prefix.size() - suffix.size());
             }
             ADD_FAILURE() << "no refusal";
             return QString();
         }},
    };
    for (const auto& [name, open] : openers) {
        SCOPED_TRACE(name);
        QDir(deleted).removeRecursively();
        const QString backup = killedDeletion();

        // What the crash left: the main file's cards gone, the iCloud file's there, and the journal,
        // owner-only, naming the Contacts folder, the backup and each file's cards.
        EXPECT_EQ(stored(), list({"local/K", "ICLOUD/C", "ICLOUD/E"}));
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(SaveJournal::path()).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_EQ(QFileInfo(SaveJournal::path()).absolutePath(), scratch.path());
        const QJsonObject j = journal();
        EXPECT_EQ(j.value(S("operation")).toString(), S("delete"));
        EXPECT_EQ(j.value(S("contacts")).toString(), QFileInfo(book).canonicalFilePath());
        EXPECT_EQ(j.value(S("backup")).toObject().value(S("path")).toString(), backup);
        EXPECT_EQ(j.value(S("backup")).toObject().value(S("cards")).toInt(), 4);
        const QJsonArray files = j.value(S("files")).toArray();
        ASSERT_EQ(files.size(), 2);
        for (const auto& [at, container, committed, first] :
             {std::tuple{0, "local", true, "A:ABPerson"}, std::tuple{1, "ICLOUD", false, "C:ABPerson"}}) {
            const QJsonObject file = files[at].toObject();
            EXPECT_EQ(file.value(S("container")).toString(), S(container));
            EXPECT_EQ(file.value(S("committed")).toBool(), committed);
            const QJsonObject card = file.value(S("cards")).toArray()[0].toObject();
            EXPECT_EQ(card.value(S("identifier")).toString(), S(first));
            EXPECT_EQ(card.value(S("container")).toString(), S(container));
            EXPECT_EQ(card.value(S("operation")).toString(), S("delete"));
            EXPECT_EQ(card.value(S("backup")).toInt(), at * 2);
        }

        // Ece's card changes on another device meanwhile.
        Contact ece = card("E:ABPerson");
        ece.phoneNumbers.append({{}, S("0536 666 66 66"), {}});
        ContactSaveRequest edit;
        edit.updateContact(ece);
        ContactStore::execute(edit);
        const QByteArray eceNow = VCard::serialize({card("E:ABPerson")});
        const QByteArray mainBefore = bytesOf(main);
        const QByteArray backupBefore = bytesOf(backup);

        EXPECT_EQ(open(), S("An interrupted deletion from Contacts was finished: 1 more card was deleted. 1 card "
                            "changed since then and was left as it is. Backup: ") +
                              backup);
        EXPECT_EQ(stored(), list({"local/K", "ICLOUD/E"}));
        EXPECT_EQ(VCard::serialize({card("E:ABPerson")}), eceNow);
        EXPECT_EQ(bytesOf(main), mainBefore);
        EXPECT_EQ(bytesOf(backup), backupBefore);
        EXPECT_EQ(QDir(deleted).entryList(QDir::Files).size(), 1);
        EXPECT_FALSE(QFileInfo::exists(SaveJournal::path()));
        EXPECT_FALSE(SaveJournal::finish());
    }
}

// A merge commits the kept card's file first. Killed after it, the next opening deletes the other
// card, whose data the kept card now holds; killed before it, the kept card holds nothing of the
// other, which then stays, and no byte of Contacts changes.
TEST_F(SaveJournalTest, AKilledMergeDeletesTheOtherCardOnlyOnceTheKeptCardHoldsItsData)
{
    Lang::set(true);
    const struct {
        const char* killedBefore;
        QStringList after;
        int keptNumbers;
        const char* said;
    } cases[] = {
        {"ICLOUD", list({"local/K"}), 2, "Yarıda kalan bir kart birleştirmesi tamamlandı: 1 kart daha silindi."},
        {"local", list({"local/K", "ICLOUD/O"}), 1,
         "Yarıda kalan bir kart birleştirmesi sürdürülmedi: 1 kart, kalan kart onların bilgilerinin hepsini "
         "tutmadığı için olduğu gibi bırakıldı."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.killedBefore);
        QDir(deleted).removeRecursively();
        build(R"({
            "main": [{"uid": "K:ABPerson", "first": "Ayşe", "last": "Yılmaz", "phones": ["0532 111 22 33"]}],
            "sources": {"ICLOUD": [{"uid": "O:ABPerson", "first": "Ayşe", "last": "Yılmaz",
                                    "phones": ["0533 444 55 66"]}]}})");
        const std::optional<MergePlan> plan =
            ContactMerger::plan(ContactMerger::fetchCards(list({"K:ABPerson", "O:ABPerson"})), S("K:ABPerson"));
        ASSERT_TRUE(plan);
        EXPECT_THROW(ContactMerger::backupAndMerge(*plan, killedBefore(c.killedBefore)), Killed);
        ASSERT_TRUE(QFileInfo::exists(SaveJournal::path()));
        EXPECT_EQ(journal().value(S("operation")).toString(), S("merge"));
        const QString backup = deleted + QLatin1Char('/') + QDir(deleted).entryList(QDir::Files).value(0);
        const auto before = folder();

        EXPECT_EQ(SaveJournal::finish(), S(c.said) + S(" Yedek: ") + backup);
        EXPECT_EQ(stored(), c.after);
        EXPECT_EQ(card("K:ABPerson").phoneNumbers.size(), c.keptNumbers);
        // The kept card's file is never written again.
        EXPECT_EQ(bytesOf(main), before.at(main));
        if (c.after.size() == 2) {
            EXPECT_EQ(folder(), before);
        }
        EXPECT_FALSE(QFileInfo::exists(SaveJournal::path()));
    }
}

// A journal whose backup is gone or not as it was written finishes nothing, and so does one that
// cannot be trusted; each is told once, naming the backup or the journal, and no byte of Contacts
// changes.
TEST_F(SaveJournalTest, AJournalThatCannotBeTrustedFinishesNothingAndSaysSo)
{
    const QString notFinished = S("An interrupted deletion from Contacts wasn't finished, because ");
    const QString nothingDeleted = S("; no more cards were deleted. Backup: ");
    const auto unusable = [&](const char* why) -> QString {
        return S("The record of an interrupted change to Contacts couldn't be used (") + SaveJournal::path() + S(": ") +
               S(why) + S("), so nothing was finished. The backups of deletions and merges are in the folder ") +
               deleted;
    };
    const auto edited = [](const std::function<void(QJsonObject&)>& edit) {
        QJsonObject j = journal();
        edit(j);
        writeBytes(SaveJournal::path(), QJsonDocument(j).toJson());
    };
    const struct {
        const char* what;
        std::function<void(const QString& backup)> damage;
        std::function<QString(const QString& backup)> said;
    } cases[] = {
        {"the backup is gone", [](const QString& backup) { ASSERT_TRUE(QFile::remove(backup)); },
         [&](const QString& backup) -> QString {
             return notFinished + S("its backup is missing") + nothingDeleted + backup;
         }},
        {"the backup was cut short",
         [](const QString& backup) { ASSERT_TRUE(QFile::resize(backup, QFileInfo(backup).size() - 100)); },
         [&](const QString& backup) -> QString {
             return notFinished + S("its backup isn't as it was written (cut short or changed)") + nothingDeleted +
                    backup;
         }},
        {"a byte of the backup changed",
         [](const QString& backup) {
             QByteArray bytes = bytesOf(backup);
             bytes[bytes.indexOf("Burak")] = 'b';
             writeBytes(backup, bytes);
         },
         [&](const QString& backup) -> QString {
             return notFinished + S("its backup isn't as it was written (cut short or changed)") + nothingDeleted +
                    backup;
         }},
        {"the journal is damaged", [](const QString&) { writeBytes(SaveJournal::path(), "{\"format\": \"korvalo-"); },
         [&](const QString&) -> QString { return unusable("its content isn't a record Korvalo writes"); }},
        {"a card of the journal lies outside the backup",
         [&](const QString&) {
             edited([](QJsonObject& j) {
                 QJsonArray files = j.value(S("files")).toArray();
                 QJsonObject file = files[1].toObject();
                 QJsonArray cards = file.value(S("cards")).toArray();
                 QJsonObject card = cards[0].toObject();
                 card.insert(S("backup"), 4);
                 cards[0] = card;
                 file.insert(S("cards"), cards);
                 files[1] = file;
                 j.insert(S("files"), files);
             });
         },
         [&](const QString&) -> QString { return unusable("its content isn't a record Korvalo writes"); }},
        {"the journal is another Contacts folder's",
         [&](const QString&) { edited([](QJsonObject& j) { j.insert(S("contacts"), S("/elsewhere/AddressBook")); }); },
         [&](const QString&) -> QString {
             return unusable("it belongs to another Contacts folder: /elsewhere/AddressBook");
         }},
        {"a link stands in the journal's place",
         [](const QString& backup) {
             ASSERT_TRUE(QFile::remove(SaveJournal::path()));
             ASSERT_TRUE(QFile::link(backup, SaveJournal::path()));
         },
         [&](const QString&) -> QString { return unusable("not a file of this user's"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(deleted).removeRecursively();
        const QString backup = killedDeletion();
        c.damage(backup);
        const auto before = folder();
        EXPECT_EQ(SaveJournal::finish().value_or(S("(nothing said)")), c.said(backup));
        EXPECT_EQ(folder(), before);
        EXPECT_EQ(stored(), list({"local/K", "ICLOUD/C", "ICLOUD/E"}));
        // Told once: the journal is out of the way of the next save.
        EXPECT_FALSE(QFileInfo::exists(SaveJournal::path()) || QFileInfo(SaveJournal::path()).isSymLink());
        EXPECT_FALSE(SaveJournal::finish());
    }
}

// The journal of a save that is still running belongs to no interrupted save: an opening of the
// store meanwhile leaves it. A save that ends, and one that fails in a way its error tells, leave
// no journal.
TEST_F(SaveJournalTest, ASaveRunningNowIsLeftAloneAndAnEndedSaveLeavesNoJournal)
{
    buildDeletion();
    std::optional<std::optional<QString>> seen;
    const auto lookAtItMeanwhile = [&](const QString& container) {
        if (container == QLatin1String("ICLOUD")) {
            EXPECT_TRUE(QFileInfo::exists(SaveJournal::path()));
            seen = SaveJournal::finish();
        }
        return false;
    };
    const ContactCleaner::Deletion done =
        ContactCleaner::backupAndDelete(deletion(list({"A:ABPerson", "C:ABPerson"})), {}, lookAtItMeanwhile);
    EXPECT_EQ(done.deleted, 2);
    ASSERT_TRUE(seen);
    EXPECT_FALSE(*seen);
    EXPECT_FALSE(QFileInfo::exists(SaveJournal::path()));

    // The second file fails to commit: the error names what was saved, and nothing is left to finish.
    EXPECT_THROW(ContactCleaner::backupAndDelete(deletion(list({"B:ABPerson", "E:ABPerson"})), {},
                                                 [](const QString& c) { return c == QLatin1String("ICLOUD"); }),
                 ContactStoreError);
    EXPECT_EQ(stored(), list({"local/K", "ICLOUD/E"}));
    EXPECT_FALSE(QFileInfo::exists(SaveJournal::path()));
    EXPECT_FALSE(SaveJournal::finish());
}
