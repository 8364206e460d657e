/*
 * Checks how a Telegram export becomes message counts per phone key and year, and how an import
 * stores those counts in the archive. Small helpers describe an export as a JSON recipe, a Python
 * script turns the recipe into files inside a scratch folder, and the tests parse those files, or
 * feed hand-written text and special read functions to a JSONScanner. Failures are compared by the
 * kind that a TelegramError carries. The interface language is global state, so tests that switch
 * it to Turkish set it back at their end. The archive test runs its steps in a fixed order against
 * one database, since each step compares with what the first import stored.
 */
#include "core/io/filestream.h"
#include "core/lang.h"
#include "core/sqlite/sqlite.h"
#include "engine/archive/archivestore.h"
#include "engine/load/loader.h"
#include "engine/sources/telegramexport.h"
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>

#include <functional>
#include <map>
#include <memory>
#include <tuple>

namespace {

// The default of noon keeps a message on the same calendar day in zones up to eleven hours either
// side of UTC, so tests that parse in the system's zone don't slip into another year. Tests about
// the turn of the year pass the hour themselves.
qint64 utc(int y, int m, int d, int h = 12, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::UTC).toSecsSinceEpoch();
}

// Tests insert further keys, such as `date_unixtime` or `from_id`, into the returned object when
// the export has to hold a particular text there.
QJsonObject msg(qint64 date, bool out, const QString& type = QStringLiteral("message"))
{
    return QJsonObject{{QStringLiteral("date"), date}, {QStringLiteral("out"), out}, {QStringLiteral("type"), type}};
}

// The `type` decides whether a chat can count at all: the tests expect only `personal_chat`
// entries of the `chats` list to be taken as one-to-one chats.
QJsonObject chat(const QString& name, const QString& type, qint64 id, const QJsonArray& messages)
{
    return QJsonObject{{QStringLiteral("name"), name},
                       {QStringLiteral("type"), type},
                       {QStringLiteral("id"), id},
                       {QStringLiteral("messages"), messages}};
}

QJsonObject contact(const QString& first, const QString& last, const QString& phone, qint64 userID = 0)
{
    QJsonObject c{{QStringLiteral("first_name"), first},
                  {QStringLiteral("last_name"), last},
                  {QStringLiteral("phone_number"), phone}};
    // A `userID` of 0 stands for no id: the key is left out, so such a contact can be matched by
    // its name only.
    if (userID)
        c.insert(QStringLiteral("user_id"), userID);
    return c;
}

// Writes the export described by `recipe` into the folder `name` of the scratch folder; returns the
// path of its result.json.
QString build(const Fixtures::Scratch& scratch, const QString& name, const QJsonObject& recipe)
{
    // The whole recipe travels as a single command-line argument, hence the compact form. The
    // script's output is the path, and trimming it removes the line end that would spoil later
    // comparisons.
    const QString json = QString::fromUtf8(QJsonDocument(recipe).toJson(QJsonDocument::Compact));
    return Fixtures::run(QStringLiteral("telegram_export.py"),
                         {scratch.path(name), QStringLiteral("--recipe-json"), json})
        .trimmed();
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // ASSERT_TRUE returns without a value and so works only in void functions; here a failed open
    // is recorded and the read then yields an empty array.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    // WriteOnly truncates, so a test can write one path again and again. The QFile closes when it
    // goes out of scope, which puts the bytes in the file before the caller parses it.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The failure kind of a parse, or -1 when it succeeds.
int failureOf(const std::function<void()>& parse)
{
    // Only TelegramError is turned into a number. Another exception passes through and makes
    // GoogleTest fail the test, so an unexpected error type can't be mistaken for a result.
    try {
        parse();
    } catch (const TelegramError& e) {
        return int(e.kind);
    }
    return -1;
}

TelegramExport::Parsed parseText(std::string_view text, const QList<PhoneEntry>& contacts = {},
                                 const QTimeZone& zone = QTimeZone::systemTimeZone())
{
    // The scanner works on a view, so the text has to outlive this call; callers keep it in a
    // named variable instead of passing a temporary string.
    JSONScanner scanner(text);
    return TelegramExport::parse(scanner, contacts, zone);
}

using RowKey = std::pair<QString, int>;
// Keying by phone key and year makes comparisons independent of the order of the rows. Should a
// pair occur twice, the later row would replace the earlier one.
std::map<RowKey, std::tuple<qint64, Date, bool>> rowsByKey(const QList<ChatYearRow>& rows)
{
    std::map<RowKey, std::tuple<qint64, Date, bool>> out;
    for (const ChatYearRow& r : rows)
        out[{r.key, r.year}] = {r.count, r.last, r.lastOut};
    return out;
}

// The smallest export that gives a match: contact and chat share the id 101, so the one message of
// 2022 is counted under the key 5321111111. Tests copy it or take its `contacts` to extend it.
const QJsonObject onePersonalChat{
    {QStringLiteral("contacts"),
     QJsonArray{contact(QStringLiteral("Ayşe"), QStringLiteral("Yılmaz"), QStringLiteral("+90 532 111 11 11"), 101)}},
    {QStringLiteral("chats"), QJsonArray{chat(QStringLiteral("Ayşe Yılmaz"), QStringLiteral("personal_chat"), 101,
                                              {msg(utc(2022, 3, 1), true)})}}};

} // namespace

TEST(TelegramExport, FileOrFolder)
{
    Fixtures::Scratch scratch;
    const QString file = build(scratch, QStringLiteral("export"), onePersonalChat);
    // The later checks compare against this path, so the test stops here if the script put the
    // file elsewhere.
    ASSERT_TRUE(file.endsWith(QLatin1String("/export/result.json")));

    // Both spellings must resolve to the same file, and parsing either must give equal rows; the
    // folder is merely a shorter way to name its result.json.
    EXPECT_EQ(TelegramExport::resolveFile(scratch.path(QStringLiteral("export"))), file);
    EXPECT_EQ(TelegramExport::resolveFile(file), file);
    const auto fromFolder = TelegramExport::parse(scratch.path(QStringLiteral("export")), {});
    const auto fromFile = TelegramExport::parse(file, {});
    EXPECT_EQ(rowsByKey(fromFolder.rows), rowsByKey(fromFile.rows));
    EXPECT_EQ(fromFile.summary.matched, 1);

    // Any other existing file is read as it is; a folder without the export is not found.
    const QString html = scratch.path(QStringLiteral("export/messages.html"));
    writeFile(html, "<!DOCTYPE html>\n<html><head><title>Exported Data</title></head></html>");
    EXPECT_EQ(failureOf([&] { TelegramExport::parse(html, {}); }), int(TelegramError::Kind::notJSON));
    QDir(scratch.path()).mkdir(QStringLiteral("empty"));
    // Four ways to find nothing: a folder without result.json, a path that doesn't exist, a
    // missing file in an existing folder, and a null path. Resolving and parsing must agree on
    // each.
    for (const QString& missing : {scratch.path(QStringLiteral("empty")), scratch.path(QStringLiteral("nothing")),
                                   scratch.path(QStringLiteral("empty/result.json")), QString()}) {
        EXPECT_EQ(failureOf([&] { TelegramExport::resolveFile(missing); }), int(TelegramError::Kind::notFound));
        EXPECT_EQ(failureOf([&] { TelegramExport::parse(missing, {}); }), int(TelegramError::Kind::notFound));
    }
}

TEST(TelegramExport, NotAnExport)
{
    Fixtures::Scratch scratch;
    // The kind depends on how far the text gets. Without a known export key at the top level it is
    // notJSON, even for valid JSON such as `{}` or keys that merely resemble those of an export,
    // like `chats_count`. With such a key but no usable chat list it is noChats. The last text has
    // read `frequent_contacts` and then breaks off after `"chats"`, which makes it an incomplete
    // export and so unreadable.
    const std::pair<const char*, int> texts[] = {
        {"", int(TelegramError::Kind::notJSON)},
        {" \n\t ", int(TelegramError::Kind::notJSON)},
        {"[]", int(TelegramError::Kind::notJSON)},
        {"\"chats\"", int(TelegramError::Kind::notJSON)},
        {"{}", int(TelegramError::Kind::notJSON)},
        {R"({"about":"x","list":[1,2],"chats_count":3})", int(TelegramError::Kind::notJSON)},
        {R"({"about":"x", "oops")", int(TelegramError::Kind::notJSON)},
        {R"({"personal_information":{}})", int(TelegramError::Kind::noChats)},
        {R"({"chats":{"list":[]}})", int(TelegramError::Kind::noChats)},
        {R"({"left_chats":{"list":[]},"chats":"nothing"})", int(TelegramError::Kind::noChats)},
        {R"({"frequent_contacts":{}, "chats")", int(TelegramError::Kind::unreadable)},
    };
    for (const auto& [text, kind] : texts) {
        const QString path = scratch.path(QStringLiteral("result.json"));
        writeFile(path, text);
        EXPECT_EQ(failureOf([&] { TelegramExport::parse(path, {}); }), kind) << text;
    }

    // Groups, channels and chats left by the user are not one-to-one chats.
    const QJsonArray some{msg(utc(2022, 1, 1), true), msg(utc(2022, 1, 2), false)};
    // The chat under `left_chats` is a `personal_chat` on purpose: its type alone would qualify,
    // and the list it is in must rule it out.
    const QString path =
        build(scratch, QStringLiteral("groups"),
              QJsonObject{{QStringLiteral("chats"),
                           QJsonArray{chat(QStringLiteral("Aile"), QStringLiteral("private_group"), 9, some),
                                      chat(QStringLiteral("Haber"), QStringLiteral("public_channel"), 8, some),
                                      chat(QStringLiteral("İş"), QStringLiteral("private_supergroup"), 7, some)}},
                          {QStringLiteral("left_chats"),
                           QJsonArray{chat(QStringLiteral("Eski"), QStringLiteral("personal_chat"), 6, some)}}});
    EXPECT_EQ(failureOf([&] { TelegramExport::parse(path, {}); }), int(TelegramError::Kind::noChats));
}

// Cut at any byte, an export is not JSON until its first export key has been read, and incomplete
// from then on.
TEST(TelegramExport, Truncation)
{
    Fixtures::Scratch scratch;
    const QByteArray full = readAll(build(scratch, QStringLiteral("export"), onePersonalChat));
    // `keyEnd` is the offset just behind the colon. A cut there still contains the colon and
    // counts as having read the key; one byte less and the text is not yet known to be an export.
    const qsizetype keyEnd = full.indexOf("\"personal_information\":") + qsizetype(strlen("\"personal_information\":"));
    // Also catches a missing key: indexOf would give -1, and with the 23 bytes of the searched
    // text `keyEnd` would be 22, which fails this check instead of giving the loop a wrong
    // boundary.
    ASSERT_GT(keyEnd, 30);
    const qsizetype last = full.lastIndexOf('}');
    // The longest cut is `last`, which drops exactly the final closing brace. Cutting further back
    // from the end of the file would prove nothing, since an export that lacks only trailing
    // whitespace is complete.
    for (qsizetype cut = 0; cut < last + 1; ++cut) {
        // Each prefix gets its own allocation, so the rest of the export doesn't lie right behind
        // the view. A scanner that ran past the cut would otherwise find valid JSON there and the
        // mistake would go unseen.
        const std::unique_ptr<char[]> exact(new char[size_t(cut) + 1]);
        std::copy(full.constData(), full.constData() + cut, exact.get());
        const int kind = failureOf([&] { parseText(std::string_view(exact.get(), size_t(cut))); });
        // ASSERT ends the test at the first wrong cut; otherwise one error could be reported for
        // hundreds of offsets.
        ASSERT_EQ(kind, cut < keyEnd ? int(TelegramError::Kind::notJSON) : int(TelegramError::Kind::unreadable))
            << "cut at " << cut;
    }

    const QString path = scratch.path(QStringLiteral("cut.json"));
    // The key with its quotes takes 10 bytes, so the cut falls 10 bytes behind it, inside or near
    // the start of the message list and well after the first export key.
    writeFile(path, full.left(full.indexOf("\"messages\"") + 20));
    // The line names the file.
    const std::pair<bool, QString> texts[] = {
        {false, QStringLiteral("Couldn't read the file: ") + path +
                    QStringLiteral(": the file looks incomplete or corrupted")},
        {true,
         QStringLiteral("Dosya okunamadı: ") + path + QStringLiteral(": dosya yarım kalmış ya da bozuk görünüyor")},
    };
    for (const auto& [turkish, text] : texts) {
        Lang::set(turkish);
        // The text has to be examined as well as the kind, so the exception is caught here instead
        // of through failureOf. Without ADD_FAILURE a parse that succeeded would pass unnoticed.
        try {
            TelegramExport::parse(path, {});
            ADD_FAILURE() << "a cut export was read";
        } catch (const TelegramError& e) {
            EXPECT_EQ(e.description(), text);
        }
    }
    // The language is shared by the tests of this process; leaving it Turkish would change the
    // messages that later tests compare.
    Lang::set(false);
}

// A file that shrinks while it is read reads short and the export is incomplete: it never brings
// the process down. One that grows is read to its new end. A failing read is reported.
TEST(TelegramExport, FileChangesWhileRead)
{
    // The message compared for the failing read below is the English one.
    Lang::set(false);
    Fixtures::Scratch scratch;
    const QString path = scratch.path(QStringLiteral("result.json"));
    const QByteArray full = readAll(build(scratch, QStringLiteral("export"), onePersonalChat));
    writeFile(path, full);

    // Makes a scanner that reads the file in pieces of at most 256 bytes and calls `afterRead`
    // with the number of reads so far. That lets a test change the file, or throw, between two
    // reads of one parse. The stream is opened here, so the file must have its starting content
    // before this is called.
    auto readThrough = [&](const std::function<void(int)>& afterRead) {
        // The read function is used after this helper has returned, so it has to own what it
        // needs. Shared pointers keep the stream and the counter alive, and copies of the function
        // go on with the same position and count. `afterRead` is captured by copy for the same
        // reason: the argument it refers to is a temporary.
        auto stream = std::make_shared<FileStream>(path);
        auto reads = std::make_shared<int>(0);
        return JSONScanner(
            [=](char* to, std::size_t max) {
                const std::size_t n = stream->read(to, std::min<std::size_t>(max, 256));
                afterRead(++*reads);
                return n;
            },
            256);
    };
    // The first read has already delivered more than 100 bytes when the file is cut to 100, so the
    // next read starts behind the new end and gets nothing. By then an export key has been seen,
    // hence unreadable and not notJSON.
    JSONScanner shrinking = readThrough([&](int reads) {
        if (reads == 1) {
            ASSERT_TRUE(QFile::resize(path, 100));
        }
    });
    EXPECT_EQ(failureOf([&] { TelegramExport::parse(shrinking, {}); }), int(TelegramError::Kind::unreadable));

    // The file starts with 500 bytes and the rest is appended after the first read of at most 256,
    // so it is there before the reader gets to byte 500. A reader that fixed the size when opening
    // would stop at 500 and find the export incomplete.
    writeFile(path, full.left(500));
    JSONScanner growing = readThrough([&](int reads) {
        if (reads == 1) {
            // The QFile is closed at the end of this block, so the appended bytes are in the file
            // before the next read.
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::Append));
            f.write(full.mid(500));
        }
    });
    EXPECT_EQ(TelegramExport::parse(growing, {}).summary.matched, 1);

    // The SystemError is thrown from inside the read function, and parse has to turn it into a
    // TelegramError that still carries the system's own message.
    JSONScanner failing = readThrough([](int reads) {
        if (reads == 2)
            throw SystemError::fromErrno(EIO);
    });
    try {
        TelegramExport::parse(failing, {});
        ADD_FAILURE() << "a failing read went unnoticed";
    } catch (const TelegramError& e) {
        EXPECT_EQ(e.kind, TelegramError::Kind::unreadable);
        // Unlike the message for a cut file opened by its path, this one names no file, because
        // parse was given only a scanner.
        EXPECT_EQ(e.description(), QStringLiteral("Couldn't read the file: ") + SystemError::fromErrno(EIO).message);
    }

    QDir(scratch.path()).mkdir(QStringLiteral("folder"));
    // An ordinary blocking open of a pipe waits for a writer, and none comes here; a stream that
    // didn't refuse the pipe would hang the test.
    ASSERT_EQ(mkfifo(QFile::encodeName(scratch.path(QStringLiteral("pipe"))).constData(), 0600), 0);
    // The constructor itself must throw, with the error number telling the cases apart: a missing
    // file, a folder, and something that exists but is not a regular file.
    const std::pair<const char*, int> refused[] = {{"missing", ENOENT}, {"folder", EISDIR}, {"pipe", EINVAL}};
    for (const auto& [name, err] : refused) {
        try {
            FileStream stream(scratch.path(QString::fromLatin1(name)));
            ADD_FAILURE() << name << " was opened";
        } catch (const SystemError& e) {
            EXPECT_EQ(e.osError, err) << name;
        }
    }
    // The pipe exists, so this is a file that can't be read, not an export that can't be found.
    EXPECT_EQ(failureOf([&] { TelegramExport::parse(scratch.path(QStringLiteral("pipe")), {}); }),
              int(TelegramError::Kind::unreadable));
    // The name doesn't matter: a folder called `folder.json` is searched for a result.json like
    // another folder, and it has none.
    QDir(scratch.path()).mkdir(QStringLiteral("folder.json"));
    EXPECT_EQ(failureOf([&] { TelegramExport::parse(scratch.path(QStringLiteral("folder.json")), {}); }),
              int(TelegramError::Kind::notFound));
    // Here the search does find an entry called result.json, but it is itself a folder. It gets
    // past resolving and fails on opening, hence unreadable and not notFound.
    QDir(scratch.path()).mkpath(QStringLiteral("odd/result.json"));
    EXPECT_EQ(failureOf([&] { TelegramExport::parse(scratch.path(QStringLiteral("odd")), {}); }),
              int(TelegramError::Kind::unreadable));
}

TEST(TelegramExport, ServiceMessagesAndDates)
{
    Fixtures::Scratch scratch;
    QJsonObject noDate{{QStringLiteral("type"), QStringLiteral("message")}};
    // Two service messages and one message without a date; the loop adds eight with bad dates.
    // Only the last nine count as left out, since service messages are ignored altogether.
    QJsonArray unusable{msg(utc(2022, 1, 1), true, QStringLiteral("service")),
                        msg(utc(2022, 1, 2), false, QStringLiteral("service")), noDate};
    // The texts cover what a number parser may let through: zero and negative values, an empty
    // text, overflow of a double (`1e400`), `nan`, digits followed by a letter, and a finite
    // number far in the future (`1e12`).
    for (const char* bad : {"abc", "0", "-5", "", "1e400", "nan", "12x", "1e12"}) {
        // Apart from the inserted date the message is a good one, so the date is the only reason
        // to leave it out.
        QJsonObject m = msg(utc(2022, 1, 3), true);
        m.insert(QStringLiteral("date_unixtime"), QString::fromLatin1(bad));
        unusable.append(m);
    }
    QJsonObject recipe{{QStringLiteral("chats"),
                        QJsonArray{chat(QStringLiteral("Servis"), QStringLiteral("personal_chat"), 5, unusable)}}};
    // Its messages are there, their dates are not: not "no one-to-one chats".
    EXPECT_EQ(failureOf([&] { TelegramExport::parse(build(scratch, QStringLiteral("a"), recipe), {}); }),
              int(TelegramError::Kind::noDates));

    // Beside a chat with real messages it counts nowhere but in the messages left out.
    QJsonObject fine = msg(utc(2022, 1, 4), false);
    // The same moment as above, noon on 4 January 2022, with half a second added; the last date
    // must keep the fraction.
    fine.insert(QStringLiteral("date_unixtime"), QStringLiteral("1641297600.5"));
    recipe.insert(QStringLiteral("chats"),
                  QJsonArray{chat(QStringLiteral("Servis"), QStringLiteral("personal_chat"), 5, unusable),
                             chat(QStringLiteral("Ayşe Yılmaz"), QStringLiteral("personal_chat"), 101, {fine})});
    recipe.insert(QStringLiteral("contacts"), onePersonalChat.value(QStringLiteral("contacts")));
    // A fixed offset of zero makes the years independent of the zone of the machine that runs the
    // test.
    const auto parsed = TelegramExport::parse(build(scratch, QStringLiteral("b"), recipe), {}, QTimeZone(0));
    // A chat without a single usable message is not counted as a chat, so only the second one
    // appears in the totals.
    EXPECT_EQ(parsed.summary.chats, 1);
    EXPECT_EQ(parsed.summary.messages, 1);
    EXPECT_EQ(parsed.summary.leftOut, 9); // the message without a date and the eight bad ones
    // The next line indexes the first row, so the test has to stop if there is none.
    ASSERT_EQ(parsed.rows.size(), 1);
    EXPECT_EQ(parsed.rows[0].last, Dates::fromUnix(1641297600.5));
}

// One-to-one chats whose message dates are all none (a text, before 1995, after tomorrow) are told
// as such, in both languages, never as a file without one-to-one chats.
TEST(TelegramExport, ChatsWithoutReadableDatesAreToldSo)
{
    Fixtures::Scratch scratch;
    // Despite the name this lies two full days ahead. One day ahead would still fall on tomorrow,
    // which is accepted.
    const qint64 tomorrow = qint64(Dates::toUnix(Dates::now())) + 2 * 86400;
    QJsonArray chats;
    for (int i = 0; i < 59; ++i) {
        QJsonArray messages;
        // The second text, 788918399, is the last second of 1994 in UTC: 1995 begins at 788918400.
        // The first starts with digits but is a date text, not a number of seconds.
        for (const QString& bad : {QStringLiteral("2024-05-01"), QStringLiteral("788918399"), QString::number(tomorrow),
                                   QString::number(utc(1994, 12, 31))}) {
            QJsonObject m = msg(utc(2022, 1, 3), true);
            m.insert(QStringLiteral("date_unixtime"), bad);
            messages.append(m);
        }
        chats.append(chat(QStringLiteral("Kişi %1").arg(i), QStringLiteral("personal_chat"), 100 + i, messages));
    }
    // The group's message has a good date, yet the file must still fail, and the number in the
    // message must stay 59: groups neither rescue the import nor count.
    chats.append(chat(QStringLiteral("Grup"), QStringLiteral("private_group"), 7, {msg(utc(2022, 1, 3), true)}));
    const QString path = build(scratch, QStringLiteral("export"), QJsonObject{{QStringLiteral("chats"), chats}});
    const std::pair<bool, QString> texts[] = {
        {false, QStringLiteral("The file has 59 one-to-one chats, but the dates of their messages couldn't be read: "
                               "they aren't numbers, or are before 1995 or after tomorrow. Export again with Telegram "
                               "Desktop.")},
        {true, QStringLiteral("Dosyadaki 59 birebir sohbetin mesaj tarihleri okunamadı: tarihler sayı değil, 1995'ten "
                              "önce ya da yarından sonra. Telegram Desktop ile yeniden dışa aktar.")},
    };
    for (const auto& [turkish, text] : texts) {
        Lang::set(turkish);
        try {
            TelegramExport::parse(path, {});
            ADD_FAILURE() << "an export without dates was read";
        } catch (const TelegramError& e) {
            EXPECT_EQ(e.kind, TelegramError::Kind::noDates);
            EXPECT_EQ(e.description(), text);
        }
    }
    Lang::set(false);
}

// A malformed element among the messages (a bare token running into a quote, after a string that
// swallowed one) fails the import: it never reads "successfully" with a message missing. A
// byte-order mark in front of the file is skipped.
TEST(TelegramExport, MalformedMessagesFailAndAByteOrderMarkIsSkipped)
{
    Fixtures::Scratch scratch;
    const QJsonObject contacts{{QStringLiteral("contacts"), onePersonalChat.value(QStringLiteral("contacts"))}};
    // Builds an export with a single chat that matches by the id 101, so a change in the outcome
    // comes from the messages or from the byte-order mark.
    auto withMessages = [&](const char* name, const QJsonArray& messages, bool bom = false) {
        QJsonObject recipe = contacts;
        recipe.insert(QStringLiteral("chats"),
                      QJsonArray{chat(QStringLiteral("Ayşe Yılmaz"), QStringLiteral("personal_chat"), 101, messages)});
        recipe.insert(QStringLiteral("bom"), bom);
        return build(scratch, QString::fromLatin1(name), recipe);
    };
    // The element is the text `["\"]`. Its string opens at the first quote, the second one is
    // escaped, and so the string runs on over the bracket up to the first quote of the next
    // message. That quote closes it and leaves the key behind it as a bare token that runs into a
    // quote.
    const QJsonObject raw{{QStringLiteral("raw"), QStringLiteral(R"(["\"])")}};
    const QString swallowed = withMessages("swallowed", {msg(utc(2022, 1, 1), true), raw, msg(utc(2023, 1, 1), false)});
    EXPECT_EQ(failureOf([&] { TelegramExport::parse(swallowed, {}); }), int(TelegramError::Kind::unreadable));
    // The same bytes are parsed from memory too, so the refusal doesn't depend on where the pieces
    // of a file read happen to end.
    const QByteArray text = readAll(swallowed);
    EXPECT_EQ(failureOf([&] { parseText(std::string_view(text.constData(), size_t(text.size()))); }),
              int(TelegramError::Kind::unreadable));

    const QString marked = withMessages("bom", {msg(utc(2022, 1, 1), true), msg(utc(2023, 1, 1), false)}, true);
    // Makes sure the mark really is in the file; without it the test would pass and prove nothing.
    ASSERT_TRUE(readAll(marked).startsWith("\xEF\xBB\xBF{"));
    const auto parsed = TelegramExport::parse(marked, {}, QTimeZone(0));
    EXPECT_EQ(parsed.summary.matched, 1);
    EXPECT_EQ(parsed.summary.messages, 2);
}

// Every value the import keeps is at most 64 KiB long; a longer one makes the file malformed (it
// would otherwise grow the reading window without bound), one of exactly 64 KiB still reads.
TEST(TelegramExport, KeptValuesAreAtMost64KiB)
{
    Fixtures::Scratch scratch;
    // The letter x takes one byte in UTF-8, so the number of characters is also the length in
    // bytes, and one more x is exactly one byte over the limit.
    const QString longest(qsizetype(TelegramExport::maxKeptValue), QLatin1Char('x'));
    const QString tooLong = longest + QLatin1Char('x');
    auto withMessage = [&](const char* name, const QString& key, const QString& value) {
        QJsonObject m = msg(utc(2022, 1, 1), true);
        m.insert(key, value);
        QJsonObject recipe{{QStringLiteral("contacts"), onePersonalChat.value(QStringLiteral("contacts"))},
                           {QStringLiteral("chats"), QJsonArray{chat(QStringLiteral("Ayşe Yılmaz"),
                                                                     QStringLiteral("personal_chat"), 101, {m})}}};
        return build(scratch, QString::fromLatin1(name), recipe);
    };
    // These are message fields that the import keeps, so the limit applies to each. The key also
    // serves as the folder name, which keeps the three exports apart.
    for (const char* key : {"type", "from_id", "date_unixtime"})
        EXPECT_EQ(failureOf([&] { TelegramExport::parse(withMessage(key, QString::fromLatin1(key), tooLong), {}); }),
                  int(TelegramError::Kind::unreadable))
            << key;
    const auto parsed = TelegramExport::parse(withMessage("longest", QStringLiteral("from_id"), longest), {});
    EXPECT_EQ(parsed.summary.messages, 1);
}

TEST(TelegramExport, Matching)
{
    Lang::set(false);
    Fixtures::Scratch scratch;
    const qint64 t = utc(2022, 6, 1);
    // A null sender is no reason to drop a message: it is counted, and as it isn't known to be the
    // user's own, the last message of 2023 is expected as not outgoing.
    QJsonObject noSender = msg(utc(2023, 2, 1), false);
    noSender.insert(QStringLiteral("from_id"), QJsonValue::Null);
    // Here the messages come before the id and type of the chat, so they have to be held until it
    // is known whose they are.
    QJsonObject messagesFirst =
        chat(QStringLiteral("Önce Mesaj"), QStringLiteral("personal_chat"), 106, {msg(utc(2019, 9, 9), false)});
    messagesFirst.insert(QStringLiteral("messages_first"), true);
    // Has the id and date of the chat above but is a channel. If its messages were counted before
    // its type was known, the row for 2019 would show 2 instead of 1.
    QJsonObject channelFirst =
        chat(QStringLiteral("Kanal"), QStringLiteral("public_channel"), 106, {msg(utc(2019, 9, 9), false)});
    channelFirst.insert(QStringLiteral("messages_first"), true);

    const QJsonObject recipe{
        {QStringLiteral("contacts"),
         QJsonArray{contact(QStringLiteral("Ayşe"), QStringLiteral("Yılmaz"), QStringLiteral("+90 532 111 11 11"), 101),
                    contact(QStringLiteral("Mehmet"), QStringLiteral("Demir"), QStringLiteral("0532 222 22 22")),
                    contact(QStringLiteral("Ali"), QStringLiteral("Veli"), QStringLiteral("0532 333 33 33")),
                    contact(QStringLiteral("Ali"), QStringLiteral("Veli"), QStringLiteral("0532 444 44 44")),
                    contact(QStringLiteral("Can"), QStringLiteral("Er"), QStringLiteral("0532 123 00 01")),
                    contact(QStringLiteral("Can"), QStringLiteral("Er"), QStringLiteral("0532 123 00 02")),
                    contact(QStringLiteral("Boş"), QStringLiteral(""), QStringLiteral(""), 105),
                    contact(QStringLiteral("Önce"), QStringLiteral(""), QStringLiteral("0532 888 88 88"), 106)}},
        {QStringLiteral("chats"),
         QJsonArray{
             // By user id, whatever the name.
             chat(QStringLiteral("Başka İsim"), QStringLiteral("personal_chat"), 101,
                  {msg(utc(2022, 3, 1), true), msg(t, false)}),
             // By the export's contact name: spaces, tabs and case do not matter.
             chat(QStringLiteral("  MEHMET demir\t"), QStringLiteral("personal_chat"), 102,
                  {msg(utc(2021, 1, 5), false)}),
             // An ambiguous export name falls back to the one card of that name.
             chat(QStringLiteral("Ali Veli"), QStringLiteral("personal_chat"), 103, {msg(utc(2020, 7, 7), true)}),
             // Ambiguous in the export, no card: unmatched.
             chat(QStringLiteral("Can Er"), QStringLiteral("personal_chat"), 110, {msg(utc(2020, 1, 1), true)}),
             // Two cards of that name, even sharing a number: unmatched.
             chat(QStringLiteral("Zehra Ak"), QStringLiteral("personal_chat"), 111, {msg(utc(2020, 1, 1), true)}),
             // The card's first phone key; its e-mail address does not count.
             chat(QStringLiteral("fatma KARA"), QStringLiteral("personal_chat"), 104,
                  {msg(utc(2023, 8, 8), true), msg(utc(2023, 8, 9), true)}),
             // Cards without a name never match.
             chat(PhoneEntry::unnamed(), QStringLiteral("personal_chat"), 112, {msg(utc(2020, 1, 1), true)}),
             // The same key again: years add up, the latest message decides (on a tie the later chat).
             chat(QStringLiteral("Ayşe Yılmaz"), QStringLiteral("personal_chat"), 201, {msg(t, true), noSender}),
             messagesFirst,
             channelFirst,
             chat(QStringLiteral("Aile"), QStringLiteral("private_group"), 300, {msg(utc(2022, 1, 1), true)}),
         }}};
    auto entry = [](const QString& key, const QString& name, const QString& uid) {
        PhoneEntry e;
        e.key = key;
        e.number = key;
        e.name = name;
        e.uid = uid;
        return e;
    };
    // The two Zehra Ak entries have different `uid` values and so are two cards, while the three
    // phone and mail entries of Fatma Kara share one `uid` and are a single card. For her the mail
    // key comes first and must be passed over, which leaves 5327777777 as the first phone key.
    const QList<PhoneEntry> cards{
        entry(QStringLiteral("5325555555"), QStringLiteral("Ali Veli"), QStringLiteral("u3")),
        entry(QStringLiteral("5326666666"), QStringLiteral("Zehra Ak"), QStringLiteral("u4")),
        entry(QStringLiteral("5326666666"), QStringLiteral("Zehra Ak"), QStringLiteral("u5")),
        entry(QStringLiteral("mail:fatma@example.com"), QStringLiteral("Fatma Kara"), QStringLiteral("u6")),
        entry(QStringLiteral("5327777777"), QStringLiteral("Fatma Kara"), QStringLiteral("u6")),
        entry(QStringLiteral("5327777778"), QStringLiteral("Fatma Kara"), QStringLiteral("u6")),
        entry(QStringLiteral("5320000000"), PhoneEntry::unnamed(), QStringLiteral("u7")),
    };
    const QString path = build(scratch, QStringLiteral("export"), recipe);
    const auto parsed = TelegramExport::parse(path, cards, QTimeZone(0));

    // Nine personal chats are in the recipe; the channel and the group don't count. Can Er, Zehra
    // Ak and the unnamed one stay unmatched, which leaves six.
    EXPECT_EQ(parsed.summary.chats, 9);
    EXPECT_EQ(parsed.summary.matched, 6);
    EXPECT_EQ(parsed.summary.unmatched, 3);
    // Counts the messages of matched chats only: 2 + 1 + 1 + 2 + 2 + 1 = 9. The three unmatched
    // chats have one message each, and these are not included.
    EXPECT_EQ(parsed.summary.messages, 9);
    EXPECT_EQ(parsed.summary.firstYear, 2019);
    EXPECT_EQ(parsed.summary.lastYear, 2023);
    auto at = [](qint64 unix) { return Dates::fromUnix(double(unix)); };
    // The first row joins two chats: two messages of 2022 from the chat with id 101 and one from
    // the chat matched by name, together 3. Both have a message at `t`, one incoming and one
    // outgoing, and the later chat in the file wins, so it is outgoing.
    const std::map<RowKey, std::tuple<qint64, Date, bool>> expected{
        {{QStringLiteral("5321111111"), 2022}, {3, at(t), true}},
        {{QStringLiteral("5321111111"), 2023}, {1, at(utc(2023, 2, 1)), false}},
        {{QStringLiteral("5322222222"), 2021}, {1, at(utc(2021, 1, 5)), false}},
        {{QStringLiteral("5325555555"), 2020}, {1, at(utc(2020, 7, 7)), true}},
        {{QStringLiteral("5327777777"), 2023}, {2, at(utc(2023, 8, 9)), true}},
        {{QStringLiteral("5328888888"), 2019}, {1, at(utc(2019, 9, 9)), false}},
    };
    EXPECT_EQ(rowsByKey(parsed.rows), expected);

    // Streamed through a window of a few bytes, the walk sees the same.
    FileStream stream(path);
    // With reads of at most 5 bytes and a window of 7, even a value like `personal_chat` doesn't
    // fit into one read, so keys and values are split at many places. The result must not depend
    // on that.
    JSONScanner tiny([&](char* to, std::size_t max) { return stream.read(to, std::min<std::size_t>(max, 5)); }, 7);
    EXPECT_EQ(rowsByKey(TelegramExport::parse(tiny, cards, QTimeZone(0)).rows), expected);
}

// The year of a message is decided once per UTC day, by the first message of that day in the file.
TEST(TelegramExport, YearsPerUTCDay)
{
    // A fixed offset of +03:00, so the result doesn't depend on the time zone data of the machine.
    const QTimeZone istanbul(3 * 3600);
    const qint64 lateLocal = utc(2022, 12, 31, 20);  // 23:00 on 31 December at +03:00
    const qint64 earlyLocal = utc(2022, 12, 31, 22); // 01:00 on 1 January at +03:00
    // Writes two chats with the same id, one message each, so both add to the same key and their
    // order in the file is the order of the arguments. The contact has no name, so the match can
    // only be by id.
    auto exportWith = [](qint64 first, qint64 second) {
        return QStringLiteral(
                   R"({"contacts":{"list":[{"user_id":7,"phone_number":"0532 111 11 11"}]},"chats":{"list":[
               {"type":"personal_chat","id":7,"messages":[{"type":"message","date_unixtime":"%1"}]},
               {"type":"personal_chat","id":7,"messages":[{"type":"message","date_unixtime":"%2"}]}]}})")
            .arg(first)
            .arg(second)
            .toStdString();
    };
    const std::string lateFirst = exportWith(lateLocal, earlyLocal);
    // Both messages fall on 31 December in UTC. The first is still in 2022 locally and settles
    // that day, so the second counts for 2022 as well, although it is already 1 January 2023 at
    // +03:00.
    auto parsed = parseText(lateFirst, {}, istanbul);
    ASSERT_EQ(parsed.rows.size(), 1);
    EXPECT_EQ(parsed.rows[0].year, 2022);
    EXPECT_EQ(parsed.rows[0].count, 2);

    // The same two messages the other way round: now the one at 01:00 on 1 January comes first,
    // and both count for 2023.
    const std::string earlyFirst = exportWith(earlyLocal, lateLocal);
    parsed = parseText(earlyFirst, {}, istanbul);
    ASSERT_EQ(parsed.rows.size(), 1);
    EXPECT_EQ(parsed.rows[0].year, 2023);
    EXPECT_EQ(parsed.rows[0].count, 2);
}

namespace {

// What the archive holds for Telegram, in comparable form.
std::map<QString, std::tuple<qint64, YearCounts, std::optional<Date>, std::optional<bool>>> storedStats()
{
    std::map<QString, std::tuple<qint64, YearCounts, std::optional<Date>, std::optional<bool>>> out;
    // Each call makes a new ArchiveStore, so the comparison is about what was stored and not about
    // the state of an object kept from before.
    const auto stats = ArchiveStore().chatStats(QStringLiteral("telegram"));
    for (auto it = stats.begin(); it != stats.end(); ++it)
        out[it.key()] = {it->count, it->perYear, it->last, it->lastOutgoing};
    return out;
}

std::optional<std::tuple<qint64, qint64, qint64, qint64, Date>> storedSummary()
{
    const auto s = ArchiveStore().chatSummary(QStringLiteral("telegram"));
    if (!s)
        return std::nullopt;
    // Tests read this tuple by position: 1 is the number of matched chats and 4 the time of the
    // import.
    return std::tuple{s->chats, s->matched, s->unmatched, s->messages, s->imported};
}

} // namespace

// An import replaces what an earlier one stored; a failed import, whatever fails, leaves it as it was.
TEST(TelegramImport, ReplacesStoredStatisticsOrKeepsThem)
{
    Lang::set(false);
    Fixtures::Scratch scratch;
    // Both variables are declared after the scratch folder and so are restored before it is
    // destroyed. For as long as they last, the import works on an archive and an address book
    // inside that folder.
    Fixtures::ScopedEnv archive("KORVALO_ARCHIVE", scratch.path(QStringLiteral("arsiv.sqlite")));
    Fixtures::ScopedEnv abdir("KORVALO_ABDIR", scratch.path(QStringLiteral("AddressBook")));
    Fixtures::run(QStringLiteral("addressbook.py"),
                  {scratch.path(QStringLiteral("AddressBook")), QStringLiteral("--recipe-json"),
                   QStringLiteral(R"({"main": [{"first": "Zeynep", "last": "Kaya", "phones": ["0533 444 55 66"]}]})")});

    // The chat of a Contacts card matches by its name, the other by the export's own contact.
    QJsonObject recipe = onePersonalChat;
    recipe.insert(
        QStringLiteral("chats"),
        QJsonArray{
            chat(QStringLiteral("Ayşe Yılmaz"), QStringLiteral("personal_chat"), 101, {msg(utc(2022, 3, 1), true)}),
            chat(QStringLiteral("zeynep kaya"), QStringLiteral("personal_chat"), 555,
                 {msg(utc(2021, 5, 5), false), msg(utc(2023, 1, 2), true)}),
            chat(QStringLiteral("Kimse"), QStringLiteral("personal_chat"), 556, {msg(utc(2021, 5, 5), false)})});
    build(scratch, QStringLiteral("first"), recipe);
    const ChatImportSummary first = Loader::importTelegram(scratch.path(QStringLiteral("first")));
    // Three messages and not four: the one of the unmatched chat is left out of the total.
    EXPECT_EQ(std::tuple(first.chats, first.matched, first.unmatched, first.messages), std::tuple(3, 2, 1, 3));
    EXPECT_EQ(first.firstYear, 2021);
    EXPECT_EQ(first.lastYear, 2023);
    const auto stats = storedStats();
    ASSERT_EQ(stats.size(), 2u);
    // The number 0533 444 55 66 comes from the address book alone, so this row proves that the
    // import also used the Contacts cards.
    EXPECT_EQ(std::get<1>(stats.at(QStringLiteral("5334445566"))), (YearCounts{{2021, 1}, {2023, 1}}));
    EXPECT_EQ(std::get<3>(stats.at(QStringLiteral("5334445566"))), true);
    EXPECT_EQ(std::get<0>(stats.at(QStringLiteral("5321111111"))), 1);
    const auto summary = storedSummary();
    ASSERT_TRUE(summary);
    // The time the import returned must be the one stored, because the comparisons after each
    // failure include it and would notice a summary written anew.
    EXPECT_EQ(std::get<4>(*summary), first.imported);

    // A valid export without the second matched chat. It serves for the failures of the archive,
    // where the file itself must not be the cause, and then for the import that finally succeeds.
    const QString good = build(scratch, QStringLiteral("second"), onePersonalChat);
    const QString cut = scratch.path(QStringLiteral("cut/result.json"));
    QDir().mkpath(scratch.path(QStringLiteral("cut")));
    writeFile(cut, readAll(good).left(400));
    QDir().mkpath(scratch.path(QStringLiteral("empty")));
    writeFile(scratch.path(QStringLiteral("empty/result.json")), "");
    const QString groups = build(
        scratch, QStringLiteral("groups"),
        QJsonObject{{QStringLiteral("chats"), QJsonArray{chat(QStringLiteral("Aile"), QStringLiteral("private_group"),
                                                              9, {msg(utc(2022, 1, 1), true)})}}});

    struct Failure {
        const char* name;
        std::function<void()> run;
        int kind; // TelegramError's, or -1 for ArchiveError
    };
    // Changes the archive through a connection of its own. The database is opened without the flag
    // that creates it, so a wrong path gives an error instead of a new empty file.
    auto sql = [&](const char* statement) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(QFile::encodeName(scratch.path(QStringLiteral("arsiv.sqlite"))).constData(), &db,
                        SQLITE_OPEN_READWRITE, nullptr);
        const SQLiteConnection connection(db);
        ASSERT_EQ(connection.exec(statement), SQLITE_OK) << connection.errorMessage().toStdString();
    };
    // The order matters: the fifth case leaves its trigger in the database for the sixth to drop.
    // Moving or removing one of them would break the other or the import after the loop.
    const Failure failures[] = {
        {"cut export", [&] { Loader::importTelegram(cut); }, int(TelegramError::Kind::unreadable)},
        {"empty file", [&] { Loader::importTelegram(scratch.path(QStringLiteral("empty"))); },
         int(TelegramError::Kind::notJSON)},
        {"no export", [&] { Loader::importTelegram(scratch.path(QStringLiteral("AddressBook"))); },
         int(TelegramError::Kind::notFound)},
        {"only groups", [&] { Loader::importTelegram(groups); }, int(TelegramError::Kind::noChats)},
        {"archive write fails half-way",
         [&] {
             // The trigger makes the insert into `chat_meta` fail inside the import. Whatever the
             // import changed before that point has to be undone for the comparison below to hold.
             sql("CREATE TRIGGER fail BEFORE INSERT ON chat_meta BEGIN SELECT RAISE(ABORT, 'injected'); END");
             Loader::importTelegram(good);
         },
         -1},
        {"archive cannot be opened",
         [&] {
             // The trigger goes first, so that the folder is the only cause of this failure and
             // the last import can write again.
             sql("DROP TRIGGER fail");
             // A folder where the database should be.
             Fixtures::ScopedEnv folder("KORVALO_ARCHIVE", scratch.path());
             // The changed variable lasts until the end of this function, so the comparisons after
             // it read the real archive again.
             Loader::importTelegram(good);
         },
         -1},
    };
    for (const Failure& f : failures) {
        int kind = 0;
        try {
            f.run();
        } catch (const TelegramError& e) {
            kind = int(e.kind);
        } catch (const ArchiveError&) {
            kind = -1;
        }
        EXPECT_EQ(kind, f.kind) << f.name;
        // Checked after each case, not once at the end, so a partial change is reported with the
        // name of the failure that caused it.
        EXPECT_EQ(storedStats(), stats) << f.name;
        EXPECT_EQ(storedSummary(), summary) << f.name;
    }

    // An older, smaller export replaces the newer data whole.
    const ChatImportSummary second = Loader::importTelegram(good);
    EXPECT_EQ(second.matched, 1);
    // The row of 5334445566 is gone: the new export has no such chat, and nothing from the first
    // import is merged in.
    EXPECT_EQ(storedStats().size(), 1u);
    EXPECT_EQ(std::get<1>(storedStats().at(QStringLiteral("5321111111"))), (YearCounts{{2022, 1}}));
    EXPECT_EQ(std::get<1>(*storedSummary()), 1);
}
