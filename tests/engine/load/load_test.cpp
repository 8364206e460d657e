/*
 * Runs whole loads through Loader::load against a throwaway home folder and checks the returned
 * LoadResult, the archive left behind and the JSON summary file. LoadTest relocates the sources,
 * and its helpers hand JSON recipes to generator scripts that write call histories, address books,
 * phone backups and chats; FullHome fills in one large shared scene. A test writes its sources
 * first, then loads, then reads the result through small lookups such as row, stat and stateOf.
 * Loads within one test share an archive unless KORVALO_ARCHIVE is changed, so records and import
 * marks left by one load are there for the next. The chat folder and the language outlive a test,
 * so SetUp resets both.
 */
#include "core/lang.h"
#include "engine/archive/archivestore.h"
#include "engine/load/loader.h"
#include "engine/people/peoplebuilder.h"
#include "phonebackups/backupreader.h"
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>

#include <thread>

using Fixtures::ScopedEnv;

namespace {

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Permission bits of the path itself: lstat does not follow a link, so a link standing in for the
// file would show its own mode. The mask drops the file type, so a regular file with st_mode
// 0100600 gives 0600. A missing path gives -1, which equals no mode, so a check for 0600 also
// proves that the file exists.
int fileMode(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

const Date T = 700000000; // 2023-03-08, far from any new year in every time zone

// A home folder with every source relocated into it through the KORVALO_* variables.
class LoadTest : public ::testing::Test {
  protected:
    // Declared before home and the two variables below because members are built in declaration
    // order, and home is a reference into this object. By the time SetUp runs, the whole
    // environment already points into the relocated folders.
    Fixtures::RelocatedHome relocated;
    const Fixtures::Scratch& home = relocated.home;
    // The chat readers take their two variables from the environment as it was at their first
    // use in the process, so every test points them at the same folder and empties it first.
    static const Fixtures::Scratch& chats()
    {
        // A function-local static is made at the first call and lives until the process ends, so
        // the path stays the same for every test. A folder per test would leave the chat readers
        // looking at the first test's folder, which would be gone.
        static const Fixtures::Scratch folder;
        return folder;
    }
    ScopedEnv whatsAppDir{"KORVALO_WHATSAPP_DIR", chats().path(QStringLiteral("WhatsApp"))};
    ScopedEnv messagesDB{"KORVALO_MESSAGES", chats().path(QStringLiteral("chat.db"))};

    // Puts back the state that outlives a test. The language goes back to English because several
    // tests switch to Turkish and the expected lines are mostly English. The chat folder itself
    // stays, since its path must not change, and its contents go: folders recursively, files one
    // by one, hidden entries included.
    void SetUp() override
    {
        Lang::set(false);
        QDir folder(chats().path());
        for (const QFileInfo& entry : folder.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            entry.isDir() ? QDir(entry.filePath()).removeRecursively() : QFile::remove(entry.filePath());
    }
    // Runs after each test body, also one that an ASSERT ended early, so every load in this suite
    // is checked for leftovers, failed imports included. It looks for folders named Korvalo-* in
    // the relocated temporary folder.
    void TearDown() override
    {
        // Copies and decrypted files went away with the load.
        EXPECT_TRUE(QDir(relocated.tmp).entryList({QStringLiteral("Korvalo-*")}, QDir::Dirs).isEmpty());
    }

    const QString& archiveFile() const { return relocated.archive; }
    const QString& summaryFile() const { return relocated.summary; }
    const QString& backupRoot() const { return relocated.backups; }

    // Writes the Mac's call history from a JSON recipe. A later call in the same test replaces the
    // earlier history, which the tests that loop over a broken and a mended file depend on.
    // Without a call to this helper there is no call history file at all, and a load then reports
    // that as an error.
    void calls(const char* recipe)
    {
        Fixtures::run(QStringLiteral("callhistory.py"),
                      {relocated.callDB, QStringLiteral("--recipe-json"), text(recipe)});
    }
    // Writes the Contacts folder: "main" becomes the main file and each entry of "sources" an
    // account's file. As with the call history, a second call replaces the first, and an empty
    // "main" list gives a readable address book without cards, which is not the same as having
    // none.
    void contacts(const char* recipe)
    {
        Fixtures::run(QStringLiteral("addressbook.py"),
                      {relocated.addressBook, QStringLiteral("--recipe-json"), text(recipe)});
    }
    // Adds one unencrypted backup in a folder of this name under the backup root. The same name is
    // what a test passes to Loader::load to choose the backup and to stateOf to find it again.
    // Backups add up within a test, so each needs a name of its own.
    void plainBackup(const char* name, const char* recipe)
    {
        Fixtures::run(QStringLiteral("phonebackup.py"),
                      {backupRoot(), text(name), QStringLiteral("--recipe-json"), text(recipe)});
    }
    void encryptedBackup(const char* name, const char* password, const char* recipe)
    {
        Fixtures::run(QStringLiteral("encrypted_backup.py"),
                      {backupRoot(), text(name), QStringLiteral("--password"), text(password),
                       QStringLiteral("--recipe-json"), text(recipe)});
    }
    void whatsApp(const char* recipe)
    {
        Fixtures::run(QStringLiteral("whatsapp.py"),
                      {chats().path(QStringLiteral("WhatsApp")), QStringLiteral("--recipe-json"), text(recipe)});
    }
    void messages(const char* recipe)
    {
        Fixtures::run(QStringLiteral("messages.py"),
                      {chats().path(QStringLiteral("chat.db")), QStringLiteral("--recipe-json"), text(recipe)});
    }
    // Stores calls as an earlier load would have left them. The store is a temporary, so it is
    // gone at the end of the statement and holds nothing open when the load starts. With the
    // default source the calls count under "mac" in arsiv_kaynaklari.
    void archiveCalls(const QList<CallRecord>& list, const QString& source = QStringLiteral("mac"))
    {
        ArchiveStore(archiveFile()).add(list, source);
    }

    // Runs a statement on the archive behind the store's back (creating its tables first), to
    // make its writes fail.
    void onArchive(const char* sql)
    {
        {
            // Lives in a block of its own so that the store is closed before the plain SQLite
            // connection opens the same file. The tables have to exist first, since a trigger
            // cannot be created on a table that is not there.
            ArchiveStore tables(archiveFile());
        }
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(archiveFile()).constData(), &db), SQLITE_OK);
        // sqlite3_exec runs every statement in the string, separated by semicolons, so one call
        // can insert several rows. The message is read from the connection before it is closed.
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }

    // The summary as parsed JSON, or an empty object if the file is missing or is not JSON. A key
    // looked up in an empty object is Undefined, which is not equal to Null or to an empty object,
    // so checks against those values fail when no summary was written.
    QJsonObject summaryJson() const
    {
        QFile f(summaryFile());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(f.readAll()).object();
    }
};

// A call record without its raw text: only the normalised key is set, for example 5321112233 for
// 0532 111 22 33. Rows built from such archived calls therefore have no number text to show, which
// the full-home test checks.
CallRecord call(const QString& key, Date date, double duration = 0, bool outgoing = false)
{
    CallRecord c;
    c.key = key;
    c.date = date;
    c.duration = duration;
    c.outgoing = outgoing;
    return c;
}

// Finds a row by its id, or gives nullptr. The pointer leads into r.rows, so the result has to
// stay alive and unchanged while it is used; pass a named LoadResult and not a temporary.
const Row* row(const LoadResult& r, const QString& id)
{
    for (const Row& x : r.rows)
        if (x.id == id)
            return &x;
    return nullptr;
}

QStringList rowIDs(const LoadResult& r)
{
    QStringList ids;
    for (const Row& x : r.rows)
        ids << x.id;
    return ids;
}

// Reads one number from matchStats. A key that is not there also reads as 0, so a test that cares
// about the difference asks matchStats.contains instead, as the one without a usable archive does.
// statMap and statList likewise give an empty map or list for a missing key.
qint64 stat(const LoadResult& r, const char* key)
{
    return r.matchStats.value(QString::fromUtf8(key)).toLongLong();
}

QVariantMap statMap(const LoadResult& r, const char* key)
{
    return r.matchStats.value(QString::fromUtf8(key)).toMap();
}

QStringList statList(const LoadResult& r, const char* key)
{
    return r.matchStats.value(QString::fromUtf8(key)).toStringList();
}

BackupStatus::State stateOf(const LoadResult& r, const QString& folder)
{
    // Backups are matched by folder name, the same name the test gave the generator. ASSERT cannot
    // be used in a function that returns a value, so an unknown folder records a failure and
    // returns a placeholder; the test fails even when it expected pending.
    for (const BackupStatus& b : r.backups)
        if (b.folder() == folder)
            return b.state;
    ADD_FAILURE() << "no backup " << folder.toStdString();
    return BackupStatus::State::pending;
}

// The shared home of the end-to-end tests: two Contacts account files, the Mac's call history,
// an archive holding earlier calls and creation dates, and three phone backups (plain, encrypted,
// an iPad's).
class FullHome : public LoadTest {
  protected:
    void SetUp() override
    {
        // Has to come first: it empties the chat folder, which whatsApp and messages fill further
        // down.
        LoadTest::SetUp();
        // The main file and one account's file (two accounts would be read in the folder's order).
        contacts(R"({"main": [
                  {"first": "Ayşe", "last": "Kaya", "uid": "A1:ABPerson", "created": 600000000, "modified": 650000000,
                   "phones": ["+90 532 111 22 33"], "emails": ["ayse@example.com"]},
                  {"first": "Mehmet", "last": "Demir", "uid": "A2:ABPerson", "phones": ["0533 222 33 44"]}],
            "sources": {"B": [{"first": "ayşe", "last": "kaya", "uid": "B1:ABPerson", "created": 610000000,
                   "phones": [{"number": "0212 444 55 66", "label": "_$!<Work>!$_"}]},
                  {"uid": "B2:ABPerson", "phones": ["0216 999 88 77"], "emails": ["nobody@example.com"]}]}})");
        // The first two calls are one number in two spellings and must end under the key
        // 5321112233. The German number ends in 2223344, as Mehmet's 0533 222 33 44 does, so it
        // can reach him by its last seven digits. The last two belong to no card, one with a name
        // from the call history and one short number without.
        calls(R"({"calls": [
            {"address": "+90 532 111 22 33", "date": 700000000, "duration": 60, "originated": 1, "name": "Ayşe"},
            {"address": "05321112233", "date": 700000100, "duration": 30},
            {"address": "+49 170 2223344", "date": 700000200, "duration": 5, "originated": 1},
            {"address": "0850 123 45 67", "date": 700000300, "name": "Kargo"},
            {"address": "112", "date": 700000400, "answered": 0}]})");
        // Both calls are older than anything in the Mac's history. The first goes to Ayşe, raising
        // her count from two to three; the second belongs to nobody and must still get a row.
        archiveCalls({call(QStringLiteral("5321112233"), 500000000, 120, true),
                      call(QStringLiteral("5559990000"), 510000000, 10)});
        // Two creation dates that pull in different directions. Mehmet's card has none, so the
        // archived 400000000 fills the gap. Ayşe's archived 650000000 is later than her card's
        // 600000000, so the card's own date has to win.
        ArchiveStore(archiveFile())
            .add(QHash<QString, Date>{{QStringLiteral("5332223344"), 400000000},
                                      {QStringLiteral("5321112233"), 650000000}},
                 QStringLiteral("mac"));
        // Everything in this backup is new to the archive: a call to Ayşe older than the Mac's, a
        // missed call from Mehmet, and a creation date for Mehmet, 300000000, that is earlier than
        // the archived 400000000. Nothing of it may show until a load is told to import the
        // backup.
        plainBackup("plain", R"({"product_type": "iPhone14,2", "date": "2024-06-01T09:00:00Z",
            "people": [{"first": "Mehmet", "created": 300000000, "phones": ["0533 222 33 44"]}],
            "calls": [{"address": "+905321112233", "date": 690000000, "duration": 65, "originated": 1},
                      {"address": "05332223344", "date": 700000150, "answered": 0}]})");
        encryptedBackup("locked", "secret", R"({"product_type": "iPhone15,3", "date": "2024-07-01T09:00:00Z",
            "people": [{"first": "X", "created": 350000000, "phones": ["0216 999 88 77"]}],
            "calls": [{"address": "02169998877", "date": 705000000, "duration": 10}]})");
        // The first chat's number is Ayşe's with its country code, so it joins her person by
        // number. The second belongs to no card and has no calls, so a person outside Contacts
        // must come from the chat alone.
        whatsApp(R"({"chats": [
            {"jid": "905321112233@s.whatsapp.net", "name": "Ayşe K", "messages": [[700100000, 1], [700200000, 0]]},
            {"jid": "905557778899@s.whatsapp.net", "name": "Zeynep", "messages": [[700300000, 1]]}]})");
        // A message's first value is the position of its handle, counted from 1: the first message
        // is Mehmet's by phone number, and the other two reach Ayşe through her e-mail address.
        messages(R"({"handles": ["+90 533 222 33 44", "ayse@example.com"],
                     "messages": [[1, 700400000, 1], [2, 700500000, 0], [2, 700500100, 1]]})");
        // The newest of the three backups by date. If it were not left out for being an iPad's, it
        // would take the place of "locked" as the pending backup, and its call would be on offer.
        plainBackup("ipad", R"({"product_type": "iPad13,4", "date": "2024-08-01T09:00:00Z",
            "people": [], "calls": [{"address": "05551234567", "date": 706000000}]})");
    }
};

} // namespace

TEST_F(FullHome, ReadsEverySourceMatchesCallsAndBuildsRows)
{
    // No backup is chosen, so this load shows what comes from the Mac, the chats and the archive
    // alone. It also writes the Mac's calls and dates to the archive, and the counts below are
    // those after that writing.
    const LoadResult r = Loader::load();
    EXPECT_TRUE(r.errors.isEmpty()) << r.errors.join(u'\n').toStdString();
    EXPECT_FALSE(r.needsAccess);
    EXPECT_FALSE(r.wrongPassword);
    EXPECT_FALSE(r.usedBackup);

    // Five calls on the Mac and two earlier ones only the archive still has.
    EXPECT_EQ(r.callCount, 7);
    EXPECT_EQ(r.oldestCall, 500000000.0);
    EXPECT_EQ(r.newestCall, 700000400.0);
    EXPECT_EQ(stat(r, "mac_arama_kaydi"), 5);
    EXPECT_EQ(stat(r, "arsive_macten_eklenen"), 5);
    EXPECT_EQ(stat(r, "arsiv_arama_kaydi"), 7);
    EXPECT_EQ(statMap(r, "arsiv_kaynaklari"), (QVariantMap{{QStringLiteral("mac"), 7}}));

    // Entries: Ayşe's number and address, Mehmet, ayşe's work number, the unnamed card's number
    // and address.
    EXPECT_EQ(r.contactNumbers, 4);
    // Counts dated entries, e-mail addresses among them, while contactNumbers counts phone
    // numbers. The four are Ayşe's number and address, the work number and Mehmet's number; the
    // unnamed card's two entries have no date.
    EXPECT_EQ(r.contactsWithDate, 4); // Mehmet's date comes from the archive
    EXPECT_EQ(r.oldestCreated, 400000000.0);
    EXPECT_EQ(stat(r, "arsivden_duzelen_tarih"), 1);
    // Two stored before; this load offers three (Ayşe's number and address, the work number).
    EXPECT_EQ(stat(r, "arsive_macten_yazilan_tarih"), 3);
    // Two stored and three offered make four and not five, because Ayşe's number is in both
    // groups. The keys are her number, her address, the work number and Mehmet's number.
    EXPECT_EQ(stat(r, "arsiv_gercek_tarih"), 4);

    // Call keys: 5321112233 exact, 1702223344 by Mehmet's last seven digits, 8501234567, 112 and
    // 5559990000 unmatched.
    EXPECT_EQ(stat(r, "birebir_eslesen_numara"), 1);
    EXPECT_EQ(stat(r, "son7_ile_eslesen_numara"), 1);
    EXPECT_EQ(stat(r, "son7_birden_cok_kisiye_uyan"), 0);
    EXPECT_EQ(
        statMap(r, "eslesmeyen_turleri"),
        (QVariantMap{{QStringLiteral("0850/0800"), 1}, {text("kısa numara"), 1}, {QStringLiteral("cep (5xx)"), 1}}));
    EXPECT_EQ(statMap(r, "eslesmeyen_hane_sayisi"), (QVariantMap{{QStringLiteral("10"), 2}, {QStringLiteral("3"), 1}}));
    EXPECT_EQ(stat(r, "eslesmeyen_ama_aramada_adi_olan"), 1);
    EXPECT_EQ(statMap(r, "rehber_hane_sayisi"),
              (QVariantMap{{QStringLiteral("10"), 4}, {QStringLiteral("e-posta"), 2}}));
    EXPECT_EQ(r.matchStats.value(QStringLiteral("rehber_en_yeni_kayit")).toString(), Dates::isoUTC(610000000));
    EXPECT_EQ(r.matchStats.value(QStringLiteral("rehber_en_yeni_degisiklik")).toString(), Dates::isoUTC(650000000));

    // Addresses without calls make no row; the unmatched keys follow the contacts.
    EXPECT_EQ(rowIDs(r),
              (QStringList{QStringLiteral("c|0|5321112233"), QStringLiteral("c|1|5332223344"),
                           QStringLiteral("c|2|2124445566"), QStringLiteral("c|3|2169998877"),
                           QStringLiteral("n|5559990000"), QStringLiteral("n|8501234567"), QStringLiteral("n|112")}));
    const Row* ayse = row(r, QStringLiteral("c|0|5321112233"));
    ASSERT_TRUE(ayse);
    EXPECT_EQ(ayse->name, text("Ayşe Kaya"));
    EXPECT_EQ(ayse->totalCalls, 3);
    // 60 and 30 seconds from the Mac's two calls and 120 from the archived one. The latest of the
    // three, at 700000100, was not outgoing, which is why lastOutgoing is false although the other
    // two were.
    EXPECT_EQ(ayse->totalSeconds, 210);
    EXPECT_EQ(ayse->lastCall, 700000100.0);
    EXPECT_EQ(ayse->lastOutgoing, false);
    EXPECT_EQ(ayse->created, 600000000.0); // its own date is earlier than the archived one
    EXPECT_TRUE(ayse->inContacts);
    const Row* mehmet = row(r, QStringLiteral("c|1|5332223344"));
    ASSERT_TRUE(mehmet);
    EXPECT_EQ(mehmet->totalCalls, 1);
    EXPECT_EQ(mehmet->lastOutgoing, true);
    EXPECT_EQ(mehmet->created, 400000000.0);
    EXPECT_EQ(row(r, QStringLiteral("c|2|2124445566"))->label, QStringLiteral("Work"));
    EXPECT_EQ(row(r, QStringLiteral("c|3|2169998877"))->totalCalls, 0);
    EXPECT_FALSE(row(r, QStringLiteral("c|3|2169998877"))->lastCall);
    const Row* cargo = row(r, QStringLiteral("n|8501234567"));
    ASSERT_TRUE(cargo);
    EXPECT_EQ(cargo->name, text("— not in Contacts — (Kargo)"));
    EXPECT_EQ(cargo->number, QStringLiteral("0850 123 45 67"));
    EXPECT_FALSE(cargo->inContacts);
    const Row* archived = row(r, QStringLiteral("n|5559990000"));
    ASSERT_TRUE(archived);
    EXPECT_EQ(archived->name, text("— not in Contacts —"));
    EXPECT_EQ(archived->number, QString()); // read back from the archive without its raw text
    EXPECT_EQ(archived->perYear.value(Dates::localYear(510000000)), 1);

    // People: the two "Ayşe Kaya" cards are one person; the unmatched call keys and a WhatsApp
    // chat outside Contacts are people of their own.
    QStringList ids;
    // Person ids show how a person was recognised: "ad:" with the name in lower case, "uid:" for a
    // card without a name, "no:" for a number outside Contacts. The first three are compared in
    // order; the rest are sorted first, so this test ties no order to the people outside Contacts.
    for (const Person& p : r.people)
        ids << p.id;
    ASSERT_EQ(ids.mid(0, 3), (QStringList{text("ad:ayşe kaya"), QStringLiteral("ad:mehmet demir"),
                                          QStringLiteral("uid:B2:ABPerson")}));
    QStringList others = ids.mid(3);
    others.sort();
    EXPECT_EQ(others, (QStringList{QStringLiteral("no:112"), QStringLiteral("no:5557778899"),
                                   QStringLiteral("no:5559990000"), QStringLiteral("no:8501234567")}));
    const Person& ayseP = r.people[0];
    EXPECT_EQ(ayseP.name, text("Ayşe Kaya"));
    // One number from each of her two cards. The earlier of the cards' creation dates, 600000000
    // against 610000000, becomes the person's, and both uids are kept so that the person still
    // leads to both cards.
    EXPECT_EQ(ayseP.numbers.size(), 2);
    EXPECT_EQ(ayseP.emails, QStringList{QStringLiteral("ayse@example.com")});
    EXPECT_EQ(ayseP.created, 600000000.0);
    EXPECT_EQ(ayseP.cardUIDs, (QStringList{QStringLiteral("A1:ABPerson"), QStringLiteral("B1:ABPerson")}));
    ASSERT_TRUE(ayseP.stat(Channel::call) && ayseP.stat(Channel::whatsapp) && ayseP.stat(Channel::message));
    EXPECT_EQ(ayseP.stat(Channel::call)->count, 3);
    EXPECT_EQ(ayseP.stat(Channel::whatsapp)->count, 2);
    EXPECT_EQ(ayseP.stat(Channel::message)->count, 2); // through her e-mail address
    // The latest contact over all channels: her last call was at 700000100, her last WhatsApp
    // message at 700200000 and her last message at 700500100.
    EXPECT_EQ(ayseP.lastContact(), 700500100.0);
    const Person& mehmetP = r.people[1];
    EXPECT_EQ(mehmetP.stat(Channel::call)->count, 1); // the foreign number with his last seven digits
    EXPECT_EQ(mehmetP.stat(Channel::message)->count, 1);
    EXPECT_EQ(mehmetP.numbers.value(0).created, 400000000.0);
    EXPECT_TRUE(r.people[2].stats.empty());
    for (const Person& p : r.people)
        if (p.id == QStringLiteral("no:5557778899")) {
            EXPECT_EQ(p.name, QStringLiteral("Zeynep"));
            EXPECT_EQ(p.stat(Channel::whatsapp)->count, 1);
        } else if (p.id == QStringLiteral("no:8501234567")) {
            EXPECT_EQ(p.name, QStringLiteral("Kargo"));
        }
    QStringList cards;
    for (const SourceStatus& c : r.sources)
        cards << c.id;
    EXPECT_EQ(cards, (QStringList{QStringLiteral("fda"), QStringLiteral("contacts"), QStringLiteral("calls"),
                                  QStringLiteral("whatsapp"), QStringLiteral("messages"), QStringLiteral("telegram")}));
    EXPECT_EQ(stat(r, "kisi_sayisi"), 3);
    // One more than the three unmatched call numbers, since the WhatsApp chat of 5557778899 is
    // also a person outside Contacts. That chat made no row, because rows come from contacts and
    // calls.
    EXPECT_EQ(stat(r, "rehber_disi_numara"), 4);

    // Backups: the iPad's is ignored; the newest iPhone backup awaits a decision.
    EXPECT_EQ(statList(r, "iphone_yedekleri"), (QStringList{text("iPhone15,3 2024-07-01T09:00:00Z şifreli"),
                                                            text("iPhone14,2 2024-06-01T09:00:00Z şifresiz")}));
    ASSERT_EQ(r.backups.size(), 2);
    EXPECT_EQ(stateOf(r, QStringLiteral("locked")), BackupStatus::State::pending);
    EXPECT_EQ(stateOf(r, QStringLiteral("plain")), BackupStatus::State::pending);
    ASSERT_TRUE(r.pendingBackup);
    EXPECT_EQ(QFileInfo(r.pendingBackup->dir).fileName(), QStringLiteral("locked"));
    EXPECT_EQ(statList(r, "bu_acilista_alinan_yedekler"), QStringList());
    EXPECT_EQ(r.archivedBackups, 0);
    EXPECT_EQ(r.matchStats.value(QStringLiteral("karar_bekleyen_yedek")), QVariant(true));
}

// A load reads the places its surroundings name, not the process environment, and the
// environment is read afresh for each load.
TEST_F(FullHome, SurroundingsDecideWhatALoadReads)
{
    // Taken while the environment still names the full home. The block below then changes the
    // variables, so a loader that looked at the environment during the load would find no calls
    // and a different archive.
    const Loader::Surroundings here = Loader::Surroundings::fromEnvironment();
    EXPECT_TRUE(here.fullDiskAccess);
    LoadResult expected;
    {
        // Declared before the variables that name it, so it is destroyed after them and the
        // environment has been put back by the time the folder goes.
        Fixtures::Scratch elsewhere;
        Fixtures::ScopedEnv calls("KORVALO_CALLDB", elsewhere.path(QStringLiteral("none")));
        Fixtures::ScopedEnv contacts("KORVALO_ABDIR", elsewhere.path(QStringLiteral("none")));
        Fixtures::ScopedEnv archive("KORVALO_ARCHIVE", elsewhere.path(QStringLiteral("arsiv.sqlite")));
        const Loader::Surroundings there = Loader::Surroundings::fromEnvironment();
        EXPECT_EQ(there.archive, elsewhere.path(QStringLiteral("arsiv.sqlite")));
        EXPECT_EQ(there.callDB, elsewhere.path(QStringLiteral("none")));

        expected = Loader::load(std::nullopt, std::nullopt, here);
        EXPECT_TRUE(expected.errors.isEmpty()) << expected.errors.join(u'\n').toStdString();
        // No file at the other archive path shows that the load did not even open it. Checking the
        // counts alone would miss an archive created there and left empty.
        EXPECT_FALSE(QFile::exists(there.archive));
    }
    EXPECT_EQ(expected.callCount, 7);
    // The block has ended and the variables are restored, so this load without arguments reads the
    // full home again. It also finds the calls that the previous load stored, and equal rows show
    // that they were not added a second time.
    EXPECT_EQ(rowIDs(expected), rowIDs(Loader::load()));

    Loader::Surroundings noAccess = here;
    noAccess.fullDiskAccess = false;
    EXPECT_TRUE(Loader::load(std::nullopt, std::nullopt, noAccess).needsAccess);
}

TEST_F(FullHome, ImportsAChosenBackupOnceAndNeverAgain)
{
    // The seven calls known before and the backup's two make nine. The archive had no call from a
    // backup until now, so both are counted as newly added, and the source name carries the
    // backup's model and date to keep it apart from other backups of the same phone.
    const LoadResult first = Loader::load(QStringLiteral("plain"));
    EXPECT_TRUE(first.errors.isEmpty()) << first.errors.join(u'\n').toStdString();
    EXPECT_EQ(first.usedBackup, Dates::fromUnix(1717232400)); // 2024-06-01T09:00:00Z
    EXPECT_EQ(stateOf(first, QStringLiteral("plain")), BackupStatus::State::imported);
    EXPECT_EQ(first.archivedBackups, 1);
    EXPECT_EQ(first.callCount, 9);
    EXPECT_EQ(statList(first, "bu_acilista_alinan_yedekler"),
              QStringList{text("yedek iPhone14,2 2024-06-01T09:00:00Z: rehber 1, gerçek tarihli 1, toplu saatler 0, "
                               "arama 2, arşive yeni eklenen 2, en eski arama ") +
                          Dates::isoUTC(690000000)});
    EXPECT_EQ(statMap(first, "arsiv_kaynaklari"),
              (QVariantMap{{QStringLiteral("mac"), 7}, {QStringLiteral("yedek iPhone14,2 2024-06-01T09:00:00Z"), 2}}));
    // The backup's earlier creation date for Mehmet's number wins over the archived one.
    EXPECT_EQ(row(first, QStringLiteral("c|1|5332223344"))->created, 300000000.0);
    // The foreign number matched by its last seven digits and the missed call from the backup,
    // which is under his own number.
    EXPECT_EQ(row(first, QStringLiteral("c|1|5332223344"))->totalCalls, 2);
    // The other backup is still offered.
    ASSERT_TRUE(first.pendingBackup);
    EXPECT_EQ(QFileInfo(first.pendingBackup->dir).fileName(), QStringLiteral("locked"));

    // Asking for the same backup again must do nothing. The state still reads imported because the
    // archive remembers it, but usedBackup stays empty and no import line appears, since both
    // describe the current load only.
    const LoadResult second = Loader::load(QStringLiteral("plain"));
    EXPECT_FALSE(second.usedBackup);
    EXPECT_EQ(statList(second, "bu_acilista_alinan_yedekler"), QStringList());
    EXPECT_EQ(second.callCount, 9);
    EXPECT_EQ(second.archivedBackups, 1);
    EXPECT_EQ(stateOf(second, QStringLiteral("plain")), BackupStatus::State::imported);
}

TEST_F(FullHome, EncryptedBackupNeedsTheRightPassword)
{
    struct Case {
        std::optional<QString> password;
        bool wrong;
    };
    // A missing password and an empty one both count as not given, so the backup simply stays
    // pending; only a password that was tried and refused sets wrongPassword. These rounds run
    // before the right password because a successful import would be remembered and hide what the
    // others do.
    for (const Case& c : {Case{std::nullopt, false}, Case{QString(), false}, Case{QStringLiteral("wrong"), true}}) {
        const LoadResult r = Loader::load(QStringLiteral("locked"), c.password);
        EXPECT_EQ(r.wrongPassword, c.wrong);
        EXPECT_TRUE(r.errors.isEmpty()) << r.errors.join(u'\n').toStdString();
        EXPECT_EQ(stateOf(r, QStringLiteral("locked")), BackupStatus::State::pending);
        ASSERT_TRUE(r.pendingBackup);
        EXPECT_EQ(QFileInfo(r.pendingBackup->dir).fileName(), QStringLiteral("locked"));
        EXPECT_FALSE(r.usedBackup);
    }

    // One call more than the seven known before. The same import gives the unnamed card's number
    // its first call and its creation date, since neither its card nor the archive had one.
    const LoadResult r = Loader::load(QStringLiteral("locked"), QStringLiteral("secret"));
    EXPECT_FALSE(r.wrongPassword);
    EXPECT_TRUE(r.errors.isEmpty()) << r.errors.join(u'\n').toStdString();
    EXPECT_EQ(stateOf(r, QStringLiteral("locked")), BackupStatus::State::imported);
    EXPECT_EQ(r.callCount, 8);
    const Row* unnamed = row(r, QStringLiteral("c|3|2169998877"));
    ASSERT_TRUE(unnamed);
    EXPECT_EQ(unnamed->created, 350000000.0);
    EXPECT_EQ(unnamed->totalCalls, 1);
    // The password is nowhere in what the load leaves behind.
    QFile summary(summaryFile());
    ASSERT_TRUE(summary.open(QIODevice::ReadOnly));
    EXPECT_FALSE(summary.readAll().contains("secret"));
}

// With the right password the keys unwrap, so a damaged encrypted backup is no wrong password;
// its lines name the backup, never the private folder its copies were deciphered into, which is
// gone by the time the user reads them.
TEST_F(FullHome, DamagedEncryptedBackupIsNamedAndNoWrongPassword)
{
    encryptedBackup("emptied", "secret", R"({"device_name": "Ali'nin iPhone'u", "product_type": "iPhone15,3",
        "date": "2024-07-02T09:00:00Z", "people": [{"first": "X", "phones": ["0216 999 88 77"]}]})");
    encryptedBackup("dropped", "secret", R"({"device_name": "İş telefonu", "product_type": "iPhone15,3",
        "date": "2024-07-03T09:00:00Z", "address_book": "dropped"})");
    const QString emptied = backupRoot() + QStringLiteral("/emptied");
    const QString dropped = backupRoot() + QStringLiteral("/dropped");
    // Cutting Manifest.db to nothing leaves the key material elsewhere in the backup as it was, so
    // the password still proves right and the failure comes afterwards, when the index is opened.
    ASSERT_TRUE(QFile::resize(emptied + QStringLiteral("/Manifest.db"), 0));
    struct Case {
        const char* backup;
        bool turkish;
        QString line;
    };
    const Case cases[] = {
        {"emptied", false,
         QStringLiteral("Couldn't open the encrypted iPhone backup ") + emptied +
             QStringLiteral(" (Ali'nin iPhone'u): Couldn't read the backup: Manifest.db is empty")},
        {"emptied", true,
         QStringLiteral("Şifreli iPhone yedeği açılamadı: ") + emptied +
             QStringLiteral(" (Ali'nin iPhone'u): Yedek okunamadı: Manifest.db boş")},
        {"dropped", false, dropped + QStringLiteral(" (İş telefonu), Library/AddressBook/AddressBook.sqlitedb")},
    };
    // The language is set around the load alone, because the lines are composed during the load.
    // filter keeps the lines that contain the expected piece, so exactly one match shows that the
    // damage is told once, with the backup's folder and device name. The second filter looks for
    // the name of the temporary folder in any line.
    for (const Case& c : cases) {
        Lang::set(c.turkish);
        const LoadResult r = Loader::load(text(c.backup), QStringLiteral("secret"));
        Lang::set(false);
        EXPECT_FALSE(r.wrongPassword) << c.backup;
        EXPECT_EQ(stateOf(r, text(c.backup)), BackupStatus::State::pending) << c.backup;
        const QStringList named = r.errors.filter(c.line);
        EXPECT_EQ(named.size(), 1) << r.errors.join(u'\n').toStdString();
        EXPECT_TRUE(r.errors.filter(QStringLiteral("Korvalo-yedek-")).isEmpty()) << r.errors.join(u'\n').toStdString();
    }
}

TEST_F(FullHome, WritesTheSummaryFileOwnerOnlyWithSortedKeys)
{
    // A wider file from before ends owner-only.
    QDir().mkpath(QFileInfo(summaryFile()).absolutePath());
    {
        QFile old(summaryFile());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("{}");
    }
    ::chmod(QFile::encodeName(summaryFile()).constData(), 0644);

    const LoadResult r = Loader::load();
    EXPECT_EQ(fileMode(summaryFile()), 0600);
    QFile f(summaryFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const QJsonObject o = QJsonDocument::fromJson(bytes).object();
    // The list compares the names exactly, so a key added to the summary or taken from it has to
    // be changed here too. QJsonObject sorts its keys by itself, so this says nothing about their
    // order in the file; the checks on the bytes further down do.
    EXPECT_EQ(o.keys(), (QStringList{QStringLiteral("arama_sayisi"), QStringLiteral("en_eski_arama"),
                                     QStringLiteral("en_eski_kayit_tarihi"), QStringLiteral("en_yeni_arama"),
                                     QStringLiteral("erisim_gerekli"), QStringLiteral("eslesme"),
                                     QStringLiteral("hata_sayisi"), QStringLiteral("olusturuldu"),
                                     QStringLiteral("rehber_numara_sayisi"), QStringLiteral("rehberde_olmayan_numara"),
                                     QStringLiteral("tarihli_kisi_sayisi"), QStringLiteral("yillara_gore_arama")}));
    EXPECT_EQ(o.value(QStringLiteral("arama_sayisi")).toInteger(), 7);
    EXPECT_EQ(o.value(QStringLiteral("en_eski_arama")).toString(), Dates::isoUTC(500000000));
    EXPECT_EQ(o.value(QStringLiteral("en_yeni_arama")).toString(), Dates::isoUTC(700000400));
    EXPECT_EQ(o.value(QStringLiteral("en_eski_kayit_tarihi")).toString(), Dates::isoUTC(400000000));
    EXPECT_EQ(o.value(QStringLiteral("rehber_numara_sayisi")).toInteger(), 4);
    EXPECT_EQ(o.value(QStringLiteral("tarihli_kisi_sayisi")).toInteger(), 4);
    // Counts the three call numbers without a contact. The WhatsApp chat outside Contacts is not
    // among them, unlike in rehber_disi_numara, which is 4 for the same home.
    EXPECT_EQ(o.value(QStringLiteral("rehberde_olmayan_numara")).toInteger(), 3);
    EXPECT_EQ(o.value(QStringLiteral("erisim_gerekli")), QJsonValue(false));
    EXPECT_EQ(o.value(QStringLiteral("hata_sayisi")).toInteger(), 0);
    // JSON keys are text, so the years of callsPerYear are turned into strings before the two
    // objects are compared.
    QJsonObject years;
    for (auto it = r.callsPerYear.cbegin(); it != r.callsPerYear.cend(); ++it)
        years.insert(QString::number(it.key()), it.value());
    EXPECT_EQ(o.value(QStringLiteral("yillara_gore_arama")).toObject(), years);
    const QJsonObject match = o.value(QStringLiteral("eslesme")).toObject();
    EXPECT_EQ(match.value(QStringLiteral("mac_arama_kaydi")).toInteger(), 5);
    EXPECT_EQ(match.value(QStringLiteral("karar_bekleyen_yedek")), QJsonValue(true));
    EXPECT_EQ(match.value(QStringLiteral("arsiv_kaynaklari")).toObject().value(QStringLiteral("mac")).toInteger(), 7);
    EXPECT_EQ(match.value(QStringLiteral("iphone_yedekleri")).toArray().size(), 2);
    EXPECT_EQ(match.value(QStringLiteral("rehber_en_yeni_kayit")).toString(), Dates::isoUTC(610000000));

    // Sorted at every level and one member per line, as written, not only as parsed.
    const QString written = QString::fromUtf8(bytes);
    EXPECT_LT(written.indexOf(QStringLiteral("\"arsiv_arama_kaydi\"")),
              written.indexOf(QStringLiteral("\"mac_arama_kaydi\"")));
    EXPECT_LT(written.indexOf(QStringLiteral("\"birebir_eslesen_numara\"")),
              written.indexOf(QStringLiteral("\"eslesmeyen_turleri\"")));
    EXPECT_LT(written.indexOf(QStringLiteral("\"0850/0800\"")), written.indexOf(QStringLiteral("\"cep (5xx)\"")));
    // Compact JSON would be a single line. More than 30 line breaks show that the file is written
    // indented, so that a person can read it.
    EXPECT_GT(written.count(u'\n'), 30);
}

TEST_F(LoadTest, SummaryOfAnEmptyLoadAndAnUnwritableFolder)
{
    const LoadResult r = Loader::load();
    const QJsonObject o = summaryJson();
    EXPECT_EQ(o.value(QStringLiteral("arama_sayisi")).toInteger(), 0);
    // A date that does not exist is written as null and the calls per year as an empty object, so
    // a reader of the summary finds the same keys after an empty load as after a full one.
    EXPECT_EQ(o.value(QStringLiteral("en_eski_arama")), QJsonValue(QJsonValue::Null));
    EXPECT_EQ(o.value(QStringLiteral("en_yeni_arama")), QJsonValue(QJsonValue::Null));
    EXPECT_EQ(o.value(QStringLiteral("yillara_gore_arama")), QJsonValue(QJsonObject()));
    EXPECT_EQ(o.value(QStringLiteral("hata_sayisi")).toInteger(), r.errors.size());
    EXPECT_FALSE(r.errors.isEmpty()); // the missing call history

    // Missing folders on the way to the summary are made.
    {
        ScopedEnv deeper("KORVALO_SUMMARY", home.path(QStringLiteral("new/folder/ozet.json")));
        Loader::load();
        EXPECT_EQ(fileMode(home.path(QStringLiteral("new/folder/ozet.json"))), 0600);
    }

    // A summary path that cannot be written (its folder is a file) changes nothing of the result.
    QFile blocker(home.path(QStringLiteral("blocker")));
    // A regular file stands where the summary's folder should be, so neither the folder nor the
    // file can be made. The errors are compared with those of the first load, which proves that
    // the failed write adds no line of its own.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    ScopedEnv summary("KORVALO_SUMMARY", home.path(QStringLiteral("blocker/ozet.json")));
    const LoadResult again = Loader::load();
    EXPECT_EQ(again.errors, r.errors);
    EXPECT_EQ(again.callCount, r.callCount);
    EXPECT_EQ(again.matchStats, r.matchStats);
}

TEST_F(LoadTest, ArchivedCallsCountWithoutAccess)
{
    calls(R"({"calls": [{"address": "05321112233", "date": 700000000}]})");
    archiveCalls({call(QStringLiteral("5321112233"), 500000000), call(QStringLiteral("5551112233"), 510000000),
                  call(QStringLiteral("5551112233"), 520000000)});
    // The argument says that there is no full disk access. The call history file exists and holds
    // a call, yet it must not count: the three calls are the archive's. Two of them share the key
    // 5551112233, so they make two rows.
    const LoadResult r = Loader::load(std::nullopt, std::nullopt, Loader::Surroundings::fromEnvironment(false));
    EXPECT_TRUE(r.needsAccess);
    EXPECT_EQ(r.callCount, 3);
    EXPECT_EQ(stat(r, "mac_arama_kaydi"), 0);
    EXPECT_EQ(r.rows.size(), 2);
    EXPECT_EQ(summaryJson().value(QStringLiteral("erisim_gerekli")), QJsonValue(true));
    EXPECT_EQ(summaryJson().value(QStringLiteral("arama_sayisi")).toInteger(), 3);
}

TEST_F(LoadTest, WithoutAnArchiveBackupsStayPending)
{
    calls(R"({"calls": [{"address": "05321112233", "date": 700000000, "duration": 12}]})");
    contacts(R"({"main": []})");
    plainBackup("one", R"({"people": [{"first": "A", "created": 300000000, "phones": ["05321112233"]}],
                           "calls": [{"address": "05321112233", "date": 600000000}]})");
    // A folder cannot be opened as the archive.
    QDir().mkpath(home.path(QStringLiteral("notafile")));
    ScopedEnv archive("KORVALO_ARCHIVE", home.path(QStringLiteral("notafile")));
    // The second round must give exactly what the first did. An import that was marked as done
    // without an archive would show up here as a backup no longer pending.
    for (int round = 0; round < 2; ++round) {
        const LoadResult r = Loader::load(QStringLiteral("one"));
        // The line names the file and SQLite's reason.
        EXPECT_EQ(r.errors, QStringList{QStringLiteral("Couldn't open the archive file: ") +
                                        home.path(QStringLiteral("notafile")) +
                                        QStringLiteral(": unable to open database file; only the current records on "
                                                       "this computer are shown.")});
        // The backup was read, as its line in bu_acilista_alinan_yedekler shows, but its call at
        // 600000000 has nowhere to be stored and so is not counted.
        EXPECT_EQ(r.callCount, 1); // the Mac's own calls only
        EXPECT_EQ(stateOf(r, QStringLiteral("one")), BackupStatus::State::pending);
        EXPECT_EQ(r.archivedBackups, 0);
        // Missing, not 0: stat would read 0 for both, so the key itself is asked for.
        EXPECT_FALSE(r.matchStats.contains(QStringLiteral("arsiv_arama_kaydi")));
        // Read again each time, since nothing recorded it.
        EXPECT_EQ(statList(r, "bu_acilista_alinan_yedekler").size(), 1);
        EXPECT_TRUE(statList(r, "bu_acilista_alinan_yedekler").value(0).contains(text("arşive yeni eklenen 0")));
    }
}

TEST_F(LoadTest, ABackupWhoseRecordsCannotBeStoredStaysPending)
{
    plainBackup("one", R"({"people": [{"first": "A", "created": 300000000, "phones": ["05321112233"]}],
                           "calls": [{"address": "05321112233", "date": 600000000}]})");
    calls(R"({"calls": []})");
    contacts(R"({"main": []})");
    // The trigger refuses rows whose source begins with "yedek", as the source names of backups
    // do, and lets the Mac's rows through. The load therefore gets all the way to storing the
    // backup before it fails, and the text given to RAISE comes back as SQLite's reason in the
    // error line.
    onArchive("CREATE TRIGGER refuse BEFORE INSERT ON calls WHEN NEW.source LIKE 'yedek%' "
              "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    const LoadResult failed = Loader::load(QStringLiteral("one"));
    ASSERT_EQ(failed.errors.size(), 1);
    EXPECT_TRUE(failed.errors[0].startsWith(
        QStringLiteral("Couldn't add the iPhone backup to the archive; it stays pending: ")))
        << failed.errors[0].toStdString();
    EXPECT_TRUE(failed.errors[0].contains(QStringLiteral("disk full")));
    EXPECT_EQ(stateOf(failed, QStringLiteral("one")), BackupStatus::State::pending);
    ASSERT_TRUE(failed.pendingBackup);
    EXPECT_FALSE(failed.usedBackup);
    EXPECT_EQ(failed.archivedBackups, 0);

    // With the trigger gone the same load succeeds, which shows that the failed attempt left
    // neither an import mark nor half of the backup behind: the single call is there once.
    onArchive("DROP TRIGGER refuse");
    const LoadResult retried = Loader::load(QStringLiteral("one"));
    EXPECT_TRUE(retried.errors.isEmpty()) << retried.errors.join(u'\n').toStdString();
    EXPECT_EQ(stateOf(retried, QStringLiteral("one")), BackupStatus::State::imported);
    EXPECT_EQ(retried.callCount, 1);
}

// A chosen backup with a database it cannot read whole (damaged in the middle, a pipe in its place,
// a stored file that cannot be deciphered, an address book emptied or without its tables, a file
// its index lists that is gone) is not
// recorded as imported: it stays pending with a line, and nothing of it is stored, so the next load
// offers it again.
TEST_F(LoadTest, ABackupThatCannotBeReadWholeStaysPending)
{
    using namespace std::chrono_literals;
    calls(R"({"calls": []})");
    contacts(R"({"main": []})");
    // Backups keep a file under a folder named after the first two characters of its id, so an id
    // beginning with "ab" lies in <backup>/ab/. The paths are worked out before the backups exist,
    // because both the damage and the expected line need them.
    const auto stored = [&](const char* name, const QString& id) -> QString {
        return backupRoot() + QLatin1Char('/') + QLatin1String(name) + QLatin1Char('/') + id.left(2) +
               QLatin1Char('/') + id;
    };
    // 300 records make the tables large enough for damage in the middle to leave readable rows
    // before it. That is the dangerous case: a reader that stopped there quietly would import a
    // part and mark the whole as done.
    const auto generated = [&](const char* name) {
        Fixtures::run(QStringLiteral("phonebackup.py"),
                      {backupRoot(), text(name), QStringLiteral("--count"), QStringLiteral("300")});
    };
    const QString malformed = QStringLiteral(": database disk image is malformed");
    // make is kept as a function and runs when its turn comes, so each load meets its own backup
    // along with the damaged ones made earlier. line is the part after the common opening of the
    // error, and password is set for the encrypted backups only.
    struct Case {
        const char* name;
        std::function<void()> make;
        QString line;
        std::optional<QString> password;
    };
    const QString calls = stored("calls", BackupReader::callHistoryID);
    const QString book = stored("book", BackupReader::addressBookID);
    const QString pipe = stored("pipe", BackupReader::callHistoryID);
    const QString locked = stored("locked", BackupReader::callHistoryID);
    const QString emptied = stored("emptied", BackupReader::addressBookID);
    // An encrypted backup's lines name it by its folder and device, and the file inside it: the
    // private folder of its deciphered copies is gone by the time the line is read.
    const auto inEncrypted = [&](const char* name, const char* file) -> QString {
        return backupRoot() + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(" (iPhone), ") +
               QLatin1String(file);
    };
    const QString noValues = stored("values", BackupReader::addressBookID);
    const QString manifest = backupRoot() + QStringLiteral("/manifest/Manifest.db");
    // A plain backup's database that its index lists but that is not there, or that an index which
    // cannot be read may list: the line names the backup and the file.
    const char* const both = R"({"people": [{"first": "A", "phones": ["05321112233"]}],
                                 "calls": [{"address": "05321112233", "date": 600000000}]})";
    const QString lostIndex = backupRoot() + QStringLiteral("/lost index/Manifest.db");
    // Builds a case for a plain backup from which one listed file is taken away. Its lambda copies
    // name and path because they end when this function returns, long before make is called; the
    // other cases may capture by reference since their strings last as long as the test.
    const auto lost = [&](const char* name, const QString& id, const char* file) {
        const QString path = stored(name, id);
        return Case{name,
                    [this, both, name, path] {
                        plainBackup(name, both);
                        ASSERT_TRUE(QFile::remove(path));
                    },
                    backupRoot() + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(" (iPhone), ") +
                        QLatin1String(file) + QStringLiteral(": ") + path + QStringLiteral(": No such file or folder"),
                    std::nullopt};
    };
    const Case cases[] = {
        {"calls",
         [&] {
             generated("calls");
             Fixtures::run(QStringLiteral("damage.py"), {calls, QStringLiteral("ZCALLRECORD")});
         },
         QStringLiteral("Couldn't read call history: ") + calls + malformed, std::nullopt},
        {"book",
         [&] {
             generated("book");
             Fixtures::run(QStringLiteral("damage.py"), {book, QStringLiteral("ABMultiValue")});
         },
         QStringLiteral("Couldn't read the contacts in the backup: ") + book + malformed, std::nullopt},
        {"pipe",
         [&] {
             plainBackup("pipe", R"({"people": [{"first": "A", "phones": ["05321112233"]}],
                                     "calls": [{"address": "05321112233", "date": 600000000}]})");
             ASSERT_TRUE(QFile::remove(pipe));
             // Opening a named pipe for reading waits until something opens its other end. The
             // reader therefore has to look at the kind of file before it opens it, or the load
             // would hang.
             Fixtures::makePipe(pipe);
         },
         QStringLiteral("Couldn't read call history: ") + pipe +
             QStringLiteral(": not a regular file (a link, named pipe or device)"),
         std::nullopt},
        {"locked",
         [&] {
             encryptedBackup("locked", "secret", R"({"people": [{"first": "A", "phones": ["05321112233"]}],
                                                    "calls": [{"address": "05321112233", "date": 600000000}]})");
             ASSERT_TRUE(QFile::remove(locked));
         },
         inEncrypted("locked", "Library/CallHistoryDB/CallHistory.storedata") + QStringLiteral(": ") + locked +
             QStringLiteral(": No such file or folder"),
         QStringLiteral("secret")},
        {"emptied",
         [&] {
             // The address book is there but has no tables, while the call history is fine. Were
             // it taken for an address book without people, the calls would be imported and the
             // backup would not be offered again once it was whole.
             plainBackup("emptied", R"({"address_book": "emptied",
                                        "calls": [{"address": "05321112233", "date": 600000000}]})");
         },
         QStringLiteral("Couldn't read the contacts in the backup: ") + emptied + QStringLiteral(": no card table"),
         std::nullopt},
        // An encrypted backup that cannot be opened for another reason than its password.
        {"manifest",
         [&] {
             encryptedBackup("manifest", "secret", R"({"calls": [{"address": "05321112233", "date": 600000000}]})");
             ASSERT_TRUE(QFile::remove(manifest));
         },
         QStringLiteral("Couldn't open the encrypted iPhone backup ") + backupRoot() +
             QStringLiteral("/manifest (iPhone): ") + manifest + QStringLiteral(": No such file or folder"),
         QStringLiteral("secret")},
        {"dropped",
         [&] {
             encryptedBackup("dropped", "secret", R"({"address_book": "dropped",
                                                     "calls": [{"address": "05321112233", "date": 600000000}]})");
         },
         QStringLiteral("Couldn't read the contacts in the backup: ") +
             inEncrypted("dropped", "Library/AddressBook/AddressBook.sqlitedb") + QStringLiteral(": no card table"),
         QStringLiteral("secret")},
        // People without their numbers' table: no backup of no contacts, whose creation dates would
        // never be offered again.
        {"values",
         [&] {
             plainBackup("values", R"({"address_book": "no_values",
                                       "calls": [{"address": "05321112233", "date": 600000000}]})");
         },
         QStringLiteral("Couldn't read the contacts in the backup: ") + noValues +
             QStringLiteral(": no such table: ABMultiValue"),
         std::nullopt},
        {"locked values",
         [&] {
             encryptedBackup("locked values", "secret", R"({"address_book": "no_values",
                                                          "calls": [{"address": "05321112233", "date": 600000000}]})");
         },
         QStringLiteral("Couldn't read the contacts in the backup: ") +
             inEncrypted("locked values", "Library/AddressBook/AddressBook.sqlitedb") +
             QStringLiteral(": no such table: ABMultiValue"),
         QStringLiteral("secret")},
        lost("lost book", BackupReader::addressBookID, "Library/AddressBook/AddressBook.sqlitedb"),
        lost("lost calls", BackupReader::callHistoryID, "Library/CallHistoryDB/CallHistory.storedata"),
        {"lost index",
         [&] {
             plainBackup("lost index", both);
             // Without a readable index nobody can tell whether the missing call history was ever
             // part of the backup. The file is filled with 4096 bytes of "x", which lacks the
             // header of an SQLite database, so SQLite answers that it is not one.
             ASSERT_TRUE(QFile::remove(stored("lost index", BackupReader::callHistoryID)));
             QFile index(lostIndex);
             ASSERT_TRUE(index.open(QIODevice::WriteOnly | QIODevice::Truncate));
             index.write(QByteArray(4096, 'x'));
         },
         QStringLiteral("Couldn't read the backup's index: ") + lostIndex + QStringLiteral(": file is not a database"),
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        LoadResult r;
        const auto load = [&] { r = Loader::load(text(c.name), c.password); };
        // The load runs under a time limit because of the pipe case. Opening the pipe's other end
        // releases a load that is stuck on it, so a regression shows as a failed check rather than
        // a test run that does not end.
        EXPECT_TRUE(Fixtures::finishesWithin(60s, load, [&] { Fixtures::openPipeEnd(pipe); }));
        // The whole list is compared, so one damaged backup gives one line and nothing else. The
        // other backups in the folder, made by earlier cases and just as damaged, add none, since
        // only the chosen backup is read.
        EXPECT_EQ(r.errors,
                  QStringList{QStringLiteral("Couldn't import the iPhone backup; it stays pending: ") + c.line});
        EXPECT_EQ(stateOf(r, text(c.name)), BackupStatus::State::pending);
        ASSERT_TRUE(r.pendingBackup);
        EXPECT_FALSE(r.usedBackup);
        EXPECT_EQ(r.archivedBackups, 0);
        EXPECT_EQ(statList(r, "bu_acilista_alinan_yedekler"), QStringList());
        // All cases use one archive, so an empty list of sources and no stored dates also cover
        // the cases before this one. The Mac's own files are readable and empty, so anything found
        // here would have come from a backup.
        EXPECT_EQ(statMap(r, "arsiv_kaynaklari"), QVariantMap());
        EXPECT_EQ(stat(r, "arsiv_gercek_tarih"), 0);
    }
}

// The Mac's call history or a Contacts file damaged in the middle: their cards say so.
TEST_F(LoadTest, DamagedMacSourcesHaveNoOkCard)
{
    // Enough rows for the damaged part to lie behind readable ones. A count between 0 and 2500
    // then shows that the rows read before the damage are kept and that the load does not pass
    // them off as the whole.
    Fixtures::run(QStringLiteral("callhistory.py"),
                  {relocated.callDB, QStringLiteral("--count"), QStringLiteral("2500")});
    Fixtures::run(QStringLiteral("damage.py"), {relocated.callDB, QStringLiteral("ZCALLRECORD")});
    Fixtures::run(QStringLiteral("addressbook.py"),
                  {relocated.addressBook, QStringLiteral("--count"), QStringLiteral("600")});
    const QString book = relocated.addressBook + QStringLiteral("/Sources/00000001-SOURCE-0/AddressBook-v22.abcddb");
    Fixtures::run(QStringLiteral("damage.py"), {book, QStringLiteral("ZABCDPHONENUMBER")});
    const LoadResult r = Loader::load();
    const QString malformed = QStringLiteral(": database disk image is malformed");
    // The order of the lines matters below: the call history's comes first and the Contacts file's
    // second, and each card must repeat its own line word for word.
    const QStringList lines{QStringLiteral("Couldn't read call history: ") + relocated.callDB + malformed,
                            QStringLiteral("Couldn't read the Contacts file: ") + book + malformed};
    EXPECT_EQ(r.errors, lines);
    EXPECT_GT(r.callCount, 0);
    EXPECT_LT(r.callCount, 2500);
    for (const SourceStatus& card : r.sources) {
        if (card.id == QLatin1String("calls") || card.id == QLatin1String("contacts")) {
            EXPECT_EQ(card.state, SourceStatus::State::warning) << card.id.toStdString();
            EXPECT_EQ(card.detail, lines.value(card.id == QLatin1String("calls") ? 0 : 1));
        }
    }
}

// No calls and no people have one card each whatever the cause, so the card claims none: a file
// that is not there reads like one without calls or cards; the calls' card names the file, and the
// error line names the path.
TEST_F(LoadTest, TheCardsOfNoCallsAndNoPeopleClaimNoCause)
{
    const QString noCalls = QStringLiteral("No call records were found on this computer: no calls were read from "
                                           "the call history file (") +
                            relocated.callDB + QStringLiteral(").");
    const QString noPeople =
        QStringLiteral("No contacts were found on this computer: no cards were read from the Contacts folder (") +
        relocated.addressBook + QStringLiteral(").");
    // The round without files has to come first, because calls and contacts create them and
    // nothing removes them within the test. Both rounds expect the same two cards; the difference
    // lies in the errors, two lines without the files and none with them.
    for (bool present : {false, true}) {
        SCOPED_TRACE(present ? "empty files" : "no files");
        if (present) {
            calls(R"({"calls": []})");
            contacts(R"({"main": []})");
        }
        const LoadResult r = Loader::load();
        EXPECT_EQ(r.callCount, 0);
        EXPECT_TRUE(r.people.isEmpty());
        for (const SourceStatus& card : r.sources) {
            if (card.id == QLatin1String("calls")) {
                EXPECT_EQ(card.state, SourceStatus::State::warning);
                EXPECT_EQ(card.detail, noCalls);
            } else if (card.id == QLatin1String("contacts")) {
                EXPECT_EQ(card.state, SourceStatus::State::missing);
                EXPECT_EQ(card.detail, noPeople);
            }
        }
        if (present) {
            EXPECT_TRUE(r.errors.isEmpty()) << r.errors.join(u'\n').toStdString();
        } else {
            ASSERT_EQ(r.errors.size(), 2);
            EXPECT_EQ(r.errors[0], QStringLiteral("The call history file isn't on this computer: ") + relocated.callDB);
            EXPECT_TRUE(r.errors[1].startsWith(QStringLiteral("Couldn't read Contacts: ") + relocated.addressBook))
                << r.errors[1].toStdString();
        }
    }
    // Runs on the empty files left by the second round. SetUp of the next test turns the language
    // back.
    Lang::set(true);
    for (const SourceStatus& card : Loader::load().sources) {
        if (card.id == QLatin1String("calls")) {
            EXPECT_EQ(card.detail,
                      QStringLiteral("Bu bilgisayarda arama kaydı bulunamadı: arama geçmişi dosyasından (") +
                          relocated.callDB + QStringLiteral(") okunan arama yok."));
        } else if (card.id == QLatin1String("contacts")) {
            EXPECT_EQ(card.detail, QStringLiteral("Bu bilgisayarda kişi bulunamadı: rehber klasöründen (") +
                                       relocated.addressBook + QStringLiteral(") okunan kart yok."));
        }
    }
}

// Dates no calendar holds (1e300) in a call, a creation date, a backup's date and a chat are no
// dates: the load goes on and shows none of them (under the sanitizers, nothing overflows).
TEST_F(LoadTest, DatesOutOfEveryCalendarAreNoDates)
{
    // 1e300 is a finite number, so a check for infinity or NaN would let it through, but
    // converting it to a whole number of seconds or a year would overflow. The second call has a
    // usable date and shows that one bad record does not take its neighbours with it.
    calls(R"({"calls": [{"address": "05321112233", "date": 1e300}, {"address": "05321112233", "date": 700000000}]})");
    contacts(R"({"main": [{"first": "A", "created": 1e300, "phones": ["05321112233"]}]})");
    plainBackup("far", R"({"date": 1e300, "people": [{"first": "B", "created": -1e300, "phones": ["05331112233"]}],
                           "calls": [{"address": "05331112233", "date": 1e300}]})");
    whatsApp(R"({"chats": [{"jid": "905321112233@s.whatsapp.net", "messages": [[1e300, 1], [700100000, 0]]}]})");
    const LoadResult r = Loader::load(QStringLiteral("far"));
    EXPECT_TRUE(r.errors.isEmpty()) << r.errors.join(QLatin1Char('\n')).toStdString();
    // One of three calls is left: the other on the Mac and the backup's have no usable date. The
    // backup still counts as imported, because dates that are none do not make it unreadable.
    EXPECT_EQ(r.callCount, 1);
    EXPECT_EQ(r.newestCall, 700000000.0);
    EXPECT_EQ(r.oldestCreated, std::nullopt);
    EXPECT_EQ(stateOf(r, QStringLiteral("far")), BackupStatus::State::imported);
    EXPECT_EQ(r.usedBackup, Dates::distantPast); // an undated backup
    EXPECT_EQ(statList(r, "iphone_yedekleri"), QStringList{text("iPhone14,2 ? şifresiz")});
    ASSERT_FALSE(r.people.isEmpty());
    const Person& a = r.people[0];
    EXPECT_EQ(a.name, QStringLiteral("A"));
    EXPECT_FALSE(a.created);
    ASSERT_TRUE(a.stat(Channel::whatsapp));
    // One of the chat's two messages has a usable date. Had the other been counted, last would
    // hold the impossible date instead of 700100000.
    EXPECT_EQ(a.stat(Channel::whatsapp)->count, 1);
    EXPECT_EQ(a.stat(Channel::whatsapp)->last, 700100000.0);
}

// Calls dated 8338 in the call history are left out and counted on the card; those an earlier load
// stored (or any other date that is none, a text among them) are read as no calls, so the card is
// right again as soon as the file is mended.
TEST_F(LoadTest, ImpossibleCallDatesNeitherShowNorStay)
{
    contacts(R"({"main": []})");
    // Written straight into the archive, since these rows stand for what is already stored. 2e11
    // seconds after 2001 falls in 8338, 'abc' is not a number, and -189388801 is one second before
    // 1995 began in UTC: 2192 days of 86400 seconds are 189388800. Reading the archive has to pass
    // over all three.
    onArchive("INSERT INTO calls VALUES('5321112233', '05321112233', 2e11, 0, 0, 1, 0, 'mac', 0);"
              "INSERT INTO calls VALUES('5331112233', '05331112233', 'abc', 0, 0, 1, 0, 'mac', 0);"
              "INSERT INTO calls VALUES('5341112233', '05341112233', -189388801, 0, 0, 1, 0, 'mac', 0);");
    QJsonArray list{
        QJsonObject{{QStringLiteral("address"), QStringLiteral("05321112233")}, {QStringLiteral("date"), 700000000}}};
    // These numbers run from 05321113000 to 05321113151, so none of them is the number of the one
    // good call. With that call the file holds 153, of which 152 have to be left out.
    for (int i = 0; i < 152; ++i)
        list.append(QJsonObject{{QStringLiteral("address"), QStringLiteral("0532111%1").arg(3000 + i)},
                                {QStringLiteral("date"), 2e11 + i}});
    const QByteArray broken =
        QJsonDocument(QJsonObject{{QStringLiteral("calls"), list}}).toJson(QJsonDocument::Compact);
    struct Case {
        const char* name;
        QByteArray recipe;
        bool turkish;
        SourceStatus::State state;
        QString leftOut; // the card's last sentence, or none
    };
    const Case cases[] = {
        {"broken", broken, false, SourceStatus::State::warning,
         QStringLiteral(" 152 calls were left out: their dates aren't numbers, or are before 1995 or after tomorrow.")},
        {"broken", broken, true, SourceStatus::State::warning,
         QStringLiteral(" Tarihi okunamayan 152 arama sayılmadı: tarih sayı değil, 1995'ten önce ya da yarından "
                        "sonra.")},
        {"mended", R"({"calls": [{"address": "05321112233", "date": 700000000}]})", false, SourceStatus::State::ok, {}},
    };
    // The mended file comes last because it has to undo the card's warning although the archive
    // was there during the broken loads. If those had stored an impossible call, it would turn up
    // again in this round.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls(c.recipe.constData());
        Lang::set(c.turkish);
        const LoadResult r = Loader::load();
        EXPECT_EQ(r.callCount, 1);
        EXPECT_EQ(r.oldestCall, 700000000.0);
        EXPECT_EQ(r.newestCall, 700000000.0);
        // Counts what the call history file left out. The three bad rows put into the archive are
        // not added, so the number is 152 and not 155.
        EXPECT_EQ(r.callsLeftOut, c.leftOut.isEmpty() ? 0 : 152);
        for (const SourceStatus& card : r.sources) {
            if (card.id != QLatin1String("calls"))
                continue;
            EXPECT_EQ(card.state, c.state);
            EXPECT_FALSE(card.detail.contains(QStringLiteral("8338"))) << card.detail.toStdString();
            if (c.leftOut.isEmpty())
                EXPECT_FALSE(card.detail.contains(QStringLiteral("left out"))) << card.detail.toStdString();
            else
                EXPECT_TRUE(card.detail.endsWith(c.leftOut)) << card.detail.toStdString();
        }
    }
    Lang::set(false);
    EXPECT_EQ(ArchiveStore(archiveFile()).allCalls().size(), 1);
}

// A Contacts card's creation or change date that is none (8338, 1969) decides nothing: the card is
// read without it everywhere (how fresh Contacts look, the day added and so the Recently added pane
// and the CSV, the oldest card), and the Contacts card counts such cards as calls left out are.
TEST_F(LoadTest, ImpossibleCardDatesDecideNothing)
{
    calls(R"({"calls": []})");
    // Rounded down to a whole second so that the date comes through the JSON and the address book
    // unchanged and can be compared for equality afterwards.
    const Date now = std::floor(Dates::now());
    const auto card = [](const char* name, double created, double modified, const char* phone) {
        return QJsonObject{{QStringLiteral("first"), QString::fromUtf8(name)},
                           {QStringLiteral("created"), created},
                           {QStringLiteral("modified"), modified},
                           {QStringLiteral("phones"), QJsonArray{QString::fromUtf8(phone)}}};
    };
    const QJsonObject old = card("Deniz", 600000000, 610000000, "05351112233"); // 2020
    const QJsonObject fresh = card("Ece", now - 2 * 86400, now - 86400, "05361112233");
    const QJsonObject future = card("Ali", 2e11, 2e11, "05321112233");     // 8338
    const QJsonObject past = card("Veli", -1e9, 610000000, "05331112233"); // 1969
    struct Case {
        const char* name;
        QJsonArray cards;
        bool turkish;
        qint64 leftOut;
        bool stale;
        Date oldest;
        QString sentence; // the card's last one, or none
    };
    // The count is one of cards, not dates: Ali has two impossible dates and Veli one, which makes
    // 2. In the first two cases the newest usable change is Deniz's from 2020, so Contacts must
    // look stale; if Ali's 8338 counted, they would look fresh. Ece's card, changed yesterday,
    // makes the third case fresh, and only the left-out date remains to warn about.
    const Case cases[] = {
        {"two of three",
         {future, past, old},
         false,
         2,
         true,
         600000000,
         QStringLiteral(" 2 cards' creation or change dates were left out: they aren't numbers, or are before 1995 "
                        "or after tomorrow.")},
        {"two of three",
         {future, past, old},
         true,
         2,
         true,
         600000000,
         QStringLiteral(" 2 kartın eklenme ya da değişiklik tarihi sayılmadı: tarih sayı değil, 1995'ten önce ya "
                        "da yarından sonra.")},
        {"one beside a fresh one",
         {future, fresh},
         false,
         1,
         false,
         now - 2 * 86400,
         QStringLiteral(" 1 card's creation or change date was left out: it isn't a number, or is before 1995 or "
                        "after tomorrow.")},
        {"mended", {old, fresh}, false, 0, false, 600000000, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.turkish ? " tr" : " en"));
        contacts(
            QJsonDocument(QJsonObject{{QStringLiteral("main"), c.cards}}).toJson(QJsonDocument::Compact).constData());
        Lang::set(c.turkish);
        const LoadResult r = Loader::load();
        EXPECT_TRUE(r.errors.isEmpty()) << r.errors.join(u'\n').toStdString();
        EXPECT_EQ(r.cardDatesLeftOut, c.leftOut);
        EXPECT_EQ(r.oldestCreated, c.oldest);
        for (const SourceStatus& s : r.sources) {
            if (s.id != QLatin1String("contacts"))
                continue;
            // Either reason is enough for a warning, but the iCloud action is offered only for
            // stale contacts, since syncing does not mend a date. With Ali and Ece the card
            // therefore warns without an action.
            EXPECT_EQ(s.state, c.stale || c.leftOut > 0 ? SourceStatus::State::warning : SourceStatus::State::ok);
            EXPECT_EQ(s.action, c.stale ? SourceStatus::Action::iCloud : SourceStatus::Action::none);
            for (const char* year : {"8338", "1969"})
                EXPECT_FALSE(s.detail.contains(QLatin1String(year))) << s.detail.toStdString();
            if (c.sentence.isEmpty())
                EXPECT_FALSE(s.detail.contains(QStringLiteral("left out"))) << s.detail.toStdString();
            else
                EXPECT_TRUE(s.detail.endsWith(c.sentence)) << s.detail.toStdString();
        }
        // Ali and Veli must still be people with a name and a number; they just have no day on
        // which they were added. Their numbers are checked as well, because each carries a
        // creation date of its own.
        for (const Person& p : r.people) {
            if (p.name != QLatin1String("Ali") && p.name != QLatin1String("Veli"))
                continue;
            SCOPED_TRACE(p.name.toStdString());
            EXPECT_FALSE(p.created);
            EXPECT_FALSE(p.addedExact()); // what the Recently added pane and the filters read
            for (const PersonNumber& n : p.numbers)
                EXPECT_FALSE(n.created);
        }
        const QString csv = PeopleBuilder::csv(r.people);
        for (const char* year : {"8338", "1969"})
            EXPECT_FALSE(csv.contains(QLatin1String(year))) << csv.toStdString();
    }
    Lang::set(false);
}

// A table of the archive that a source card counts from, missing or without a column it reads: the
// card says so, naming the archive file, the table and the reason (the column), instead of its
// figures or of "nothing imported".
TEST_F(LoadTest, ADamagedArchiveTableIsTheDamageOfItsCard)
{
    calls(R"({"calls": [{"address": "05321112233", "date": 700000000}]})");
    contacts(R"({"main": [{"first": "Ali", "phones": ["05321112233"]}]})");
    struct Case {
        const char* how;
        const char* table;
        const char* column; // renamed, or none: the table is dropped
        const char* card;
    };
    const Case cases[] = {
        {"--rename-column", "chat_stats", "year", "telegram"}, {"--rename-column", "chat_stats", "count", "telegram"},
        {"--rename-column", "chat_meta", "chats", "telegram"}, {"--drop-table", "chat_meta", nullptr, "telegram"},
        {"--drop-table", "chat_stats", nullptr, "telegram"},   {"--rename-column", "calls", "date", "calls"},
        {"--drop-table", "calls", nullptr, "calls"},
    };
    // One archive per case, since the damage is permanent. Files 1 and 7 are used again after the
    // loop for the Turkish lines.
    const auto archiveOf = [&](int n) { return home.path(QStringLiteral("arsiv%1.sqlite").arg(n)); };
    // The detail of the card with this id, after checking that it warns and offers no action.
    // Without such a card the text is empty and matches no expected line.
    const auto detail = [](const LoadResult& r, const char* id) {
        for (const SourceStatus& s : r.sources)
            if (s.id == QLatin1String(id)) {
                EXPECT_EQ(s.state, SourceStatus::State::warning) << id;
                EXPECT_EQ(s.action, SourceStatus::Action::none) << id;
                return s.detail;
            }
        return QString();
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString target =
            QLatin1String(c.table) + (c.column ? QLatin1Char('.') + QLatin1String(c.column) : QString());
        SCOPED_TRACE(target.toStdString());
        const QString file = archiveOf(++n);
        ScopedEnv archive("KORVALO_ARCHIVE", file);
        ChatImportSummary summary;
        summary.chats = summary.matched = 1;
        summary.messages = 3;
        // The import is stored before the damage, so the archive really holds something to count.
        // The card must name the damage then, and not say that nothing was imported.
        ArchiveStore(file).replaceChatStats(
            QStringLiteral("telegram"), {ChatYearRow{QStringLiteral("5321112233"), 2023, 3, 700000000, true}}, summary);
        Fixtures::run(QStringLiteral("damage.py"), {file, QLatin1String(c.how), target});
        const QString expected = c.column ? QString(QStringLiteral("Couldn't read the archive's table \"") +
                                                    QLatin1String(c.table) + QStringLiteral("\" (") + file +
                                                    QStringLiteral("): no such column: ") + QLatin1String(c.column))
                                          : QString(QStringLiteral("The archive file is damaged (") + file +
                                                    QStringLiteral("): its table \"") + QLatin1String(c.table) +
                                                    QStringLiteral("\" is missing."));
        // Read beside the rest on a connection of their own, or on the load's.
        for (bool sequential : {false, true}) {
            Loader::Surroundings around = Loader::Surroundings::fromEnvironment();
            around.sequential = sequential;
            EXPECT_EQ(detail(Loader::load(std::nullopt, std::nullopt, around), c.card), expected);
        }
    }
    Lang::set(true);
    {
        // The first archive lost the column chat_stats.year and the last, where n has reached 7,
        // the whole calls table, so the two kinds of line are each checked once in Turkish.
        ScopedEnv archive("KORVALO_ARCHIVE", archiveOf(1));
        EXPECT_EQ(detail(Loader::load(), "telegram"), QStringLiteral("Arşivin \"chat_stats\" tablosu okunamadı (") +
                                                          archiveOf(1) + QStringLiteral("): no such column: year"));
    }
    {
        ScopedEnv archive("KORVALO_ARCHIVE", archiveOf(n));
        EXPECT_EQ(detail(Loader::load(), "calls"), QStringLiteral("Arşiv dosyası hasarlı (") + archiveOf(n) +
                                                       QStringLiteral("): \"calls\" tablosu yok."));
    }
    Lang::set(false);
}

TEST_F(LoadTest, MacCallsThatCannotBeStoredStillCountOnce)
{
    // Has to come before the trigger, which would refuse this row as well. It is the same call as
    // the first one in the history below, whose date differs only by 0.3 seconds.
    archiveCalls({call(QStringLiteral("5321112233"), 700000000)});
    onArchive("CREATE TRIGGER refuse BEFORE INSERT ON calls WHEN NEW.source = 'mac' "
              "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    calls(
        R"({"calls": [{"address": "05321112233", "date": 700000000.3}, {"address": "05551112233", "date": 700000100}]})");
    contacts(R"({"main": []})");
    const LoadResult r = Loader::load();
    ASSERT_EQ(r.errors.size(), 1);
    EXPECT_TRUE(r.errors[0].contains(QStringLiteral("disk full"))) << r.errors[0].toStdString();
    EXPECT_EQ(stat(r, "arsive_macten_eklenen"), 0);
    // The Mac's two calls are not in the archive from this load, so they have to be joined with
    // the stored ones in memory. Comparing exact dates would make 700000000 and 700000000.3 two
    // calls and give 3.
    EXPECT_EQ(r.callCount, 2); // the stored one and the new one, not the stored one twice
    EXPECT_EQ(stat(r, "arsiv_arama_kaydi"), 2);
}

// 25 creation dates in one clock hour are a bulk synchronisation; 24 are not.
TEST_F(LoadTest, BulkSyncHoursNeedTwentyFiveDates)
{
    // 194445 hours are 700002000 seconds. The dates below are a minute apart, so even the 25th is
    // only 24 minutes into the hour, and all of them fall into the same one.
    const Date hourStart = 194445 * 3600.0; // a whole hour after the reference date
    for (const int n : {24, 25}) {
        SCOPED_TRACE(n);
        // An archive for each size, so that the dates stored in the round with 24 do not reach the
        // round with 25.
        ScopedEnv archive("KORVALO_ARCHIVE", home.path(QStringLiteral("arsiv%1.sqlite").arg(n)));
        const QString name = QStringLiteral("bk%1").arg(n);
        QString people, cards;
        for (int i = 0; i < n; ++i) {
            // The backup's people get numbers under 0532 and the Mac's cards numbers under 0533,
            // with the same creation dates. No key is shared, so the two sides are judged for bulk
            // hours separately and the archive check can look for a number that only the backup
            // has.
            const QString number = QStringLiteral("0532 000 %1").arg(1000 + i);
            const QString created = QString::number(hourStart + i * 60, 'f', 0);
            people += QStringLiteral(R"(%1{"first": "P%2", "created": %3, "phones": ["%4"]})")
                          .arg(i ? QStringLiteral(",") : QStringLiteral(""))
                          .arg(i)
                          .arg(created, number);
            cards += QStringLiteral(R"(%1{"first": "C%2", "created": %3, "phones": ["0533 000 %4"]})")
                         .arg(i ? QStringLiteral(",") : QStringLiteral(""))
                         .arg(i)
                         .arg(created)
                         .arg(1000 + i);
        }
        plainBackup(name.toUtf8().constData(),
                    (QStringLiteral("{\"people\": [") + people + QStringLiteral("]}")).toUtf8().constData());
        contacts((QStringLiteral("{\"main\": [") + cards + QStringLiteral("]}")).toUtf8().constData());
        const LoadResult r = Loader::load(name);
        const bool bulk = n == 25;
        const QStringList notes = statList(r, "bu_acilista_alinan_yedekler");
        ASSERT_EQ(notes.size(), 1);
        // With 24 dates the line says 24 real ones and no bulk hour; with 25 it says none and one.
        // A single date more turns the whole hour from real to bulk.
        EXPECT_TRUE(notes[0].contains(
            QStringLiteral("gerçek tarihli %1, toplu saatler %2").arg(bulk ? 0 : n).arg(bulk ? 1 : 0)))
            << notes[0].toStdString();
        // The backup's dates reach the archive only when they are real.
        EXPECT_EQ(ArchiveStore(home.path(QStringLiteral("arsiv%1.sqlite").arg(n)))
                      .createdDates()
                      .contains(QStringLiteral("5320001000")),
                  !bulk);
        // The Mac's own entries: flagged on their rows, and left out of the real-date count.
        ASSERT_EQ(r.rows.size(), n);
        EXPECT_EQ(r.rows[0].createdBulk, bulk);
        EXPECT_EQ(stat(r, "gercek_tarihli_numara"), bulk ? 0 : n);
        EXPECT_EQ(statList(r, "toplu_kayit_saatleri"),
                  bulk ? QStringList{Dates::isoUTC(hourStart) + QStringLiteral(": 25")} : QStringList());
    }
}

TEST_F(LoadTest, SuffixMatchesOnlyAUniqueContact)
{
    // A and B share the last seven digits 1112233, so those digits alone cannot say whose call it
    // was. D has five digits and can be matched only as a whole.
    contacts(R"({"main": [{"first": "A", "phones": ["0532 111 22 33"]}, {"first": "B", "phones": ["0542 111 22 33"]},
                          {"first": "C", "phones": ["0212 765 43 21"]}, {"first": "D", "phones": ["12345"]}]})");
    // The eight numbers split into one exact match (12345), one by its ending, and six unmatched.
    // The unmatched ones are three foreign numbers, the short 2345, a landline and an e-mail
    // address. 2345 ends as D's number does but is too short for a match by ending.
    calls(R"({"calls": [{"address": "+44 20 7654321", "date": 700000000},
                        {"address": "+1 650 1112233", "date": 700000001},
                        {"address": "12345", "date": 700000002},
                        {"address": "2345", "date": 700000003},
                        {"address": "0312 555 44 33", "date": 700000004},
                        {"address": "+1 650 555 0100", "date": 700000005},
                        {"address": "someone@example.com", "date": 700000006},
                        {"address": "00447700900123", "date": 700000007}]})");
    const LoadResult r = Loader::load();
    EXPECT_EQ(stat(r, "birebir_eslesen_numara"), 1);
    EXPECT_EQ(stat(r, "son7_ile_eslesen_numara"), 1);     // 4420765432 → C... ends 7654321
    EXPECT_EQ(stat(r, "son7_birden_cok_kisiye_uyan"), 1); // ...1112233 fits A and B
    EXPECT_EQ(statMap(r, "eslesmeyen_turleri"), (QVariantMap{{text("yurt dışı/diğer"), 3},
                                                             {text("kısa numara"), 1},
                                                             {QStringLiteral("sabit hat"), 1},
                                                             {QStringLiteral("e-posta"), 1}}));
    EXPECT_EQ(row(r, QStringLiteral("c|2|2127654321"))->totalCalls, 1);
    // The call ending in 1112233 is given to neither A nor B: A's row stays at no calls and the
    // number gets a row of its own. Guessing would put a stranger's calls on a contact.
    EXPECT_EQ(row(r, QStringLiteral("c|0|5321112233"))->totalCalls, 0);
    EXPECT_TRUE(row(r, QStringLiteral("n|6501112233")));
}

// Two loads at once, each importing its own backup into one archive, lose no row.
TEST_F(LoadTest, OverlappingLoadsLoseNoArchiveRow)
{
    // The two backups have 200 calls each under different numbers, so no call of one can be taken
    // for a call of the other and each lost row lowers the total.
    QString recipe1 = QStringLiteral("{\"calls\": ["), recipe2 = recipe1;
    for (int i = 0; i < 200; ++i) {
        recipe1 += QStringLiteral(R"(%1{"address": "0532%2", "date": %3})")
                       .arg(i ? QStringLiteral(",") : QStringLiteral(""))
                       .arg(1000000 + i)
                       .arg(600000000 + i);
        recipe2 += QStringLiteral(R"(%1{"address": "0533%2", "date": %3})")
                       .arg(i ? QStringLiteral(",") : QStringLiteral(""))
                       .arg(1000000 + i)
                       .arg(600000000 + i);
    }
    plainBackup("first", (recipe1 + QStringLiteral("]}")).toUtf8().constData());
    plainBackup("second", (recipe2 + QStringLiteral("]}")).toUtf8().constData());
    calls(R"({"calls": [{"address": "05551112233", "date": 700000000}]})");
    contacts(R"({"main": []})");

    LoadResult a, b;
    // Both threads open the same archive file and write to it. Each fills its own result, and
    // these are read only after both joins. An error in either list would mean that one load gave
    // up on a write because the other held the file.
    std::thread one([&] { a = Loader::load(QStringLiteral("first")); });
    std::thread two([&] { b = Loader::load(QStringLiteral("second")); });
    one.join();
    two.join();
    EXPECT_EQ(a.errors.size(), 0) << a.errors.join(u'\n').toStdString();
    EXPECT_EQ(b.errors.size(), 0) << b.errors.join(u'\n').toStdString();
    EXPECT_EQ(stateOf(a, QStringLiteral("first")), BackupStatus::State::imported);
    EXPECT_EQ(stateOf(b, QStringLiteral("second")), BackupStatus::State::imported);

    const LoadResult after = Loader::load();
    // 200 from each backup and the Mac's single call, which both loads offered to the archive and
    // which must count once. This third load reads the archive after both are done, since either
    // of the others may have counted before its neighbour had finished.
    EXPECT_EQ(after.callCount, 401);
    EXPECT_EQ(after.archivedBackups, 2);
    EXPECT_EQ(stateOf(after, QStringLiteral("first")), BackupStatus::State::imported);
    EXPECT_EQ(stateOf(after, QStringLiteral("second")), BackupStatus::State::imported);
}

TEST_F(LoadTest, AnUndatedBackupIsImportedUnderAQuestionMark)
{
    calls(R"({"calls": []})");
    contacts(R"({"main": []})");
    plainBackup("old", R"({"date": null, "calls": [{"address": "05321112233", "date": 600000000}]})");
    const LoadResult r = Loader::load(QStringLiteral("old"));
    EXPECT_TRUE(r.errors.isEmpty()) << r.errors.join(u'\n').toStdString();
    EXPECT_EQ(r.usedBackup, Dates::distantPast);
    // The mark of an import is the folder name and the date, joined by "|", with "?" where there
    // is no date. An undated backup thus gets a mark that stays the same from load to load and is
    // not offered again.
    EXPECT_TRUE(ArchiveStore(archiveFile()).isImported(QStringLiteral("old|?")));
    EXPECT_EQ(statMap(r, "arsiv_kaynaklari"), (QVariantMap{{QStringLiteral("yedek iPhone14,2 ?"), 1}}));
    EXPECT_EQ(statList(r, "iphone_yedekleri"), QStringList{text("iPhone14,2 ? şifresiz")});
}

// The archive read only in part: the load keeps what it read, the Mac's own calls still count
// (the newest among them), and a line names the file and the reason; nothing claims the whole.
TEST_F(LoadTest, AnArchiveReadInPartSaysSoAndKeepsTheMacsCalls)
{
    calls(R"({"calls": [{"address": "05321112233", "date": 780000000}]})");
    contacts(R"({"main": []})");
    QList<CallRecord> old;
    // 3100 rows spread the table over many pages, so that damage in the middle leaves readable
    // ones. Their last date is 700003099, well before the Mac's call at 780000000, so the newest
    // call can come only from the Mac.
    for (int i = 0; i < 3100; ++i) {
        CallRecord c;
        c.key = QStringLiteral("5%1").arg(100000000 + i);
        c.raw = c.key;
        c.date = 700000000 + i;
        old << c;
    }
    archiveCalls(old);
    // Leaving WAL mode writes the log's pages into the main file and removes the log. Otherwise
    // the damage could hit pages that SQLite would still read from the log.
    onArchive("PRAGMA journal_mode=DELETE");
    Fixtures::run(QStringLiteral("damage.py"), {archiveFile(), QStringLiteral("calls")});
    const LoadResult r = Loader::load();
    EXPECT_EQ(r.errors, QStringList{QStringLiteral("The archive couldn't be read whole; only the part that could be "
                                                   "read is shown: ") +
                                    archiveFile() + QStringLiteral(": database disk image is malformed")});
    // More than the Mac's one call shows that part of the archive was kept; fewer than 3101, which
    // is 3100 and the Mac's one, shows that the loss was real.
    EXPECT_GT(r.callCount, 1);
    EXPECT_LT(r.callCount, 3101);
    ASSERT_TRUE(r.newestCall);
    EXPECT_EQ(*r.newestCall, 780000000); // the Mac's call, stored but not read back
}

// An archive emptied by something else is no first run: the load says that the protected list is
// empty because the archive was lost, and where the emptied file was kept.
TEST_F(LoadTest, AnEmptiedArchiveIsToldAsLost)
{
    calls(R"({"calls": []})");
    contacts(R"({"main": []})");
    // Gives the archive something to lose, and creates the file in the first place. A file that
    // did not exist yet would be an ordinary first run.
    Loader::setProtected({QStringLiteral("5321112233")}, true);
    // The side files are emptied too, because the log can hold pages that are not yet in the main
    // file. Where one does not exist, resize just fails and nothing changes.
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::resize(archiveFile() + QLatin1String(suffix), 0);
    const LoadResult r = Loader::load();
    ASSERT_EQ(r.errors.size(), 1);
    // Only the beginning is compared: the name of the kept file has an ending after ".kayip-" that
    // the test does not know.
    EXPECT_TRUE(r.errors[0].startsWith(QStringLiteral("The archive file was lost (") + archiveFile() +
                                       QStringLiteral(": the file is empty); it was kept aside as ") + archiveFile() +
                                       QStringLiteral(".kayip-")))
        << r.errors[0].toStdString();
    EXPECT_TRUE(r.errors[0].contains(QStringLiteral("The protected list is empty because the archive was lost")));
    EXPECT_EQ(ArchiveStore().protectedKeys(), QSet<QString>());
}

// A lost archive is told by whatever finds it and by every load after, until a load the user sees
// that did not find it has told it; deletions and merges wait until a load the user sees has told
// it, which may be the one that found it.
TEST_F(LoadTest, ALostArchiveIsToldAgainByTheNextLoadTheUserSees)
{
    calls(R"({"calls": []})");
    contacts(R"({"main": []})");
    // Marks a load whose result is put before the user. The plain Loader::load() calls in this
    // test stand for loads made for another command, whose lines the user may not see.
    Loader::Surroundings seen = Loader::Surroundings::fromEnvironment();
    seen.shown = true;
    // Exactly one line, and it is the one about the loss. The size is checked first, so an empty
    // list gives false rather than an access past its end.
    const auto tells = [&](const LoadResult& r) {
        return r.errors.size() == 1 && r.errors[0].startsWith(QStringLiteral("The archive file was lost (") +
                                                              archiveFile() + QStringLiteral(": the file is empty)"));
    };
    struct Case {
        const char* finder;
        std::function<void()> find;
        bool shown;
    };
    const Case cases[] = {
        {"a load the user sees", [&] { EXPECT_TRUE(tells(Loader::load(std::nullopt, std::nullopt, seen))); }, true},
        {"a load for another command", [&] { EXPECT_TRUE(tells(Loader::load())); }, false},
        {"a read of the protected list", [] { EXPECT_EQ(ArchiveStore().protectedKeys(), QSet<QString>()); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.finder);
        // Every round starts with a protected number stored and then empties the archive, so each
        // finder meets a new loss and not the rest of the one before.
        Loader::setProtected({QStringLiteral("5321112233")}, true);
        Fixtures::run(QStringLiteral("damage.py"), {archiveFile(), QStringLiteral("--empty")});
        c.find();
        // lossUnseen is what deletions and merges wait for. It is cleared at once when the finder
        // was itself a load that the user sees; after the other two finders it stays set, and the
        // unseen load below must not clear it.
        EXPECT_EQ(ArchiveStore().lossUnseen(), !c.shown);
        // A load for another command tells it too, and leaves it as it was.
        EXPECT_TRUE(tells(Loader::load()));
        EXPECT_EQ(ArchiveStore().lossUnseen(), !c.shown);
        // The loads the user sees tell it twice, whichever program found it, and then no more.
        for (int told = c.shown ? 1 : 0; told < 2; ++told)
            EXPECT_TRUE(tells(Loader::load(std::nullopt, std::nullopt, seen)));
        const LoadResult after = Loader::load(std::nullopt, std::nullopt, seen);
        EXPECT_TRUE(after.errors.isEmpty()) << after.errors.join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(ArchiveStore().lost());
        // Removes the emptied archives that were kept aside, so that the next finder does not
        // start among the copies of this round.
        for (const QString& kept : QDir(home.path(QStringLiteral("Korvalo"))).entryList({QStringLiteral("*.kayip-*")}))
            QFile::remove(home.path(QStringLiteral("Korvalo/")) + kept);
    }
}
