// The WhatsApp desktop reader: one-to-one chats from ChatStorage.sqlite, with hidden-number ("@lid")
// chats resolved to phone numbers through WhatsApp's own address book (ContactsV2.sqlite) and its
// account list (LID.sqlite).
#include "core/errors.h"
#include "core/io/foreignfile.h"
#include "core/lang.h"
#include "core/phonekey.h"
#include "engine/sources/chatreading.h"
#include "engine/sources/chatsources.h"

#include <QSet>

#include <cmath>
#include <limits>

namespace ChatSources {
namespace {

using SourceState = SourceStatus::State;

const char* const storageFile = "/ChatStorage.sqlite";
const char* const contactsFile = "/ContactsV2.sqlite";
const char* const accountsFile = "/LID.sqlite";

// Names the folder the data is looked for in, so the user knows where to copy it.
QString notInstalledText(const QString& folder)
{
    return L(QStringLiteral("Bu bilgisayarda WhatsApp masaüstü verisi yok. WhatsApp'ın masaüstü veri klasörünün "
                            "içindekiler (ChatStorage.sqlite ve yanındaki dosyalar) şu klasöre kopyalanırsa son "
                            "yazışma tarihleri burada görünür: ") +
                 folder,
             QStringLiteral("There's no WhatsApp desktop data on this computer. Copy what WhatsApp's desktop data "
                            "folder holds (ChatStorage.sqlite and the files beside it) into this folder and your "
                            "latest chat dates will show up here: ") +
                 folder);
}

QString cannotReadText()
{
    return L("WhatsApp verisi okunamadı: dosya izinleri okumaya izin vermiyor.",
             "Couldn't read WhatsApp data: its file permissions don't allow reading it.");
}

// Names the file, as every line on a file that could not be read does.
QString unexpectedFormatText(const QString& file)
{
    return L(QStringLiteral("WhatsApp verisi beklenen biçimde değil; bu sürümle okunamadı: ") + file,
             QStringLiteral("WhatsApp data isn't in the expected format; this version couldn't read it: ") + file);
}

QString noChatsText()
{
    return L("WhatsApp bulundu ama birebir sohbet okunamadı. Uygulamayı açıp telefonla eşitlenmesini bekle, "
             "sonra Yenile'ye bas.",
             "WhatsApp was found but no one-to-one chats could be read. Open the app, wait for it to sync with "
             "your phone, then click Refresh.");
}

// The first piece of a text split at "@" with empty pieces dropped; empty when there is none.
QStringView firstPiece(QStringView text)
{
    for (QStringView piece : text.tokenize(u'@', Qt::SkipEmptyParts))
        return piece;
    return {};
}

QString damagedText(const QString& reason)
{
    return L(QStringLiteral("WhatsApp verisi okunamadı: ") + reason,
             QStringLiteral("Couldn't read WhatsApp data: ") + reason);
}

// Keeps the first failure of a read.
void keepFirst(std::optional<QString>& failure, std::optional<QString>&& next)
{
    if (!failure)
        failure = std::move(next);
}

// The failure of a helper file that is there but cannot be read: a link, pipe or device, a file
// cut short, an emptied one. Its description named with the file's path.
QString unreadable(const QString& path, const KorvaloError& e)
{
    const QString description = e.description();
    return description.contains(path) ? description : path + QStringLiteral(": ") + description;
}

// Hidden-number id → matching key, first from WhatsApp's address book, then from its account list
// for ids the address book lacks. `fromContacts` receives the size after the address book;
// `failure` the reason when either is there but could not be read whole (a file that is not
// there only makes the map smaller).
QHash<QString, QString> lidMap(const QString& base, qsizetype& fromContacts, std::optional<QString>& failure)
{
    QHash<QString, QString> map;
    const QString contactsPath = base + QLatin1String(contactsFile);
    if (ForeignFile::present(contactsPath)) {
        try {
            const SQLiteRO contacts(contactsPath);
            const QSet<QString> columns = contacts.columns(QStringLiteral("ZWAADDRESSBOOKCONTACT"));
            QString numberColumn;
            for (const char* candidate : {"ZWHATSAPPID", "ZPHONENUMBER"}) {
                if (columns.contains(QLatin1String(candidate))) {
                    numberColumn = QLatin1String(candidate);
                    break;
                }
            }
            // An address book without its table is damaged (an emptied file has none); one of an
            // older WhatsApp without hidden ids has the table but no ZLID.
            keepFirst(failure, contacts.missingColumns(QStringLiteral("ZWAADDRESSBOOKCONTACT"), {}));
            if (columns.contains(QStringLiteral("ZLID")) && !numberColumn.isEmpty()) {
                // The column name is one of the two fixed names above, never outside input.
                const QByteArray sql = "SELECT ZLID, " + numberColumn.toLatin1() +
                                       " FROM ZWAADDRESSBOOKCONTACT WHERE ZLID IS NOT NULL AND " +
                                       numberColumn.toLatin1() + " IS NOT NULL";
                keepFirst(failure, contacts.query(sql.constData(), [&](SQLiteStatement& row) {
                    const auto lid = row.text(0);
                    const auto number = row.text(1);
                    if (!lid || !number)
                        return;
                    const QString key = PhoneKey::make(firstPiece(*number).toString());
                    if (!key.isEmpty())
                        map.insert(firstPiece(*lid).toString(), key);
                }));
            }
        } catch (const KorvaloError& e) {
            keepFirst(failure, unreadable(contactsPath, e));
        }
    }
    fromContacts = map.size();

    const QString accountsPath = base + QLatin1String(accountsFile);
    if (ForeignFile::present(accountsPath)) {
        try {
            const SQLiteRO accounts(accountsPath);
            keepFirst(failure, accounts.missingColumns(QStringLiteral("ZWAZACCOUNT"), {"ZIDENTIFIER", "ZPHONENUMBER"}));
            keepFirst(failure,
                      accounts.query("SELECT ZIDENTIFIER, ZPHONENUMBER FROM ZWAZACCOUNT WHERE ZIDENTIFIER LIKE '%@lid' "
                                     "AND ZPHONENUMBER IS NOT NULL AND ZPHONENUMBER != ''",
                                     [&](SQLiteStatement& row) {
                                         const auto identifier = row.text(0);
                                         const auto number = row.text(1);
                                         if (!identifier || !number)
                                             return;
                                         const QString lid = firstPiece(*identifier).toString();
                                         const QString key = PhoneKey::make(firstPiece(*number).toString());
                                         // The address book wins over the account list.
                                         if (!lid.isEmpty() && !key.isEmpty() && !map.contains(lid))
                                             map.insert(lid, key);
                                     }));
        } catch (const KorvaloError& e) {
            keepFirst(failure, unreadable(accountsPath, e));
        }
    }
    return map;
}

// The matching key of a chat address: a phone-number address gives the key of its number, a
// hidden-number address the key the lid map has for it. Empty when the address is unusable;
// `unmatchedLid` receives a hidden id that the map does not know.
QString keyOf(const QString& address, const QHash<QString, QString>& lids, QString* unmatchedLid)
{
    QStringView pieces[2];
    int count = 0;
    for (QStringView piece : QStringView(address).tokenize(u'@', Qt::SkipEmptyParts)) {
        if (count == 2)
            return {};
        pieces[count++] = piece;
    }
    if (count != 2)
        return {};
    if (pieces[1] == u"lid") {
        const auto it = lids.constFind(pieces[0].toString());
        if (it == lids.constEnd()) {
            if (unmatchedLid)
                *unmatchedLid = pieces[0].toString();
            return {};
        }
        return *it;
    }
    return PhoneKey::make(pieces[0].toString());
}

// Whole days from `latest` to `now`, cut toward zero; kept within 64 bits for absurd dates.
qint64 daysSince(Date latest, Date now)
{
    const double days = std::trunc((now - latest) / 86400.0);
    constexpr double limit = 9.2e18;
    if (!(days > -limit))
        return days < 0 ? -qint64(limit) : 0;
    return days < limit ? qint64(days) : qint64(limit);
}

// One read of the WhatsApp folder, step by step.
class WhatsAppRead {
  public:
    WhatsAppRead(const QString& base, const Parallel& parallel) : base_(base), parallel_(parallel)
    {
        load_.status = SourceStatus{QStringLiteral("whatsapp"),
                                    QStringLiteral("WhatsApp"),
                                    Symbol::bubbleLeftAndBubbleRightFill,
                                    SourceState::missing,
                                    {}};
    }

    ChatLoad run(Date now)
    {
        if (!open() || !hasRequiredColumns())
            return std::move(load_);
        lids_ = lidMap(base_, lidsFromContacts_, failure_);
        valid_ = Reading::plausibleDate("m.ZMESSAGEDATE", "m.ZMESSAGEDATE", now);
        readLatest();
        readYears();
        readFirstDates();
        // A damaged database is no sign of syncing behind: the card says what went wrong.
        if (failure_) {
            Reading::damaged(load_, damagedText(*failure_));
            return std::move(load_);
        }
        count();
        describe(now);
        return std::move(load_);
    }

  private:
    bool open()
    {
        storage_ = Reading::open(base_ + QLatin1String(storageFile), load_.status, notInstalledText(base_),
                                 cannotReadText(), damagedText);
        return storage_.has_value();
    }

    bool hasRequiredColumns()
    {
        sessionColumns_ = storage_->columns(QStringLiteral("ZWACHATSESSION"));
        messageColumns_ = storage_->columns(QStringLiteral("ZWAMESSAGE"));
        if (sessionColumns_.contains(QStringLiteral("ZCONTACTJID")) &&
            messageColumns_.contains(QStringLiteral("ZCHATSESSION")) &&
            messageColumns_.contains(QStringLiteral("ZMESSAGEDATE")))
            return true;
        load_.status.state = SourceState::warning;
        load_.status.detail = unexpectedFormatText(base_ + QLatin1String(storageFile));
        return false;
    }

    // The latest message synchronised to this computer with a date that is one.
    void readLatest()
    {
        const QByteArray sql = "SELECT MAX(m.ZMESSAGEDATE) FROM ZWAMESSAGE m WHERE " + valid_;
        keepFirst(failure_, storage_->query(sql.constData(), [&](SQLiteStatement& row) {
            const std::optional<Date> value = row.date(0);
            if (value && *value > 0)
                latest_ = value;
        }));
    }

    // The one-to-one chats of every address: one row per address and UTC year. A message whose date
    // is none falls into the year NULL, whose rows count what was left out.
    void readYears()
    {
        const QByteArray direction = messageColumns_.contains(QStringLiteral("ZISFROMME")) ? "m.ZISFROMME" : "0";
        const QByteArray name = sessionColumns_.contains(QStringLiteral("ZPARTNERNAME")) ? "s.ZPARTNERNAME" : "NULL";
        // The direction is a bare column: SQLite takes it from the row that gives MAX(), so it is the
        // direction of that year's latest message.
        Split::Statement yearly = messages(Split::Shape{2, 2, 3, true});
        yearly.sql = [=, valid = valid_](const QByteArray& condition) -> QByteArray {
            return "SELECT s.ZCONTACTJID, CASE WHEN " + valid +
                   " THEN CAST(strftime('%Y', m.ZMESSAGEDATE + 978307200, 'unixepoch') AS INTEGER) END,\n"
                   "       COUNT(*), MAX(m.ZMESSAGEDATE), " +
                   direction + ", " + name + chatFilter(condition) + "GROUP BY 1, 2";
        };
        const Split::Table rows = Split::rows(*storage_, yearly, parallel_, failure_);
        for (qsizetype row = 0; row < rows.size(); ++row) {
            const auto address = rows.text(row, 0);
            if (!address)
                continue;
            if (rows.type(row, 1) == SQLITE_NULL) {
                if (!keyOf(*address, lids_, nullptr).isEmpty())
                    leftOut_ += rows.int64(row, 2);
                continue;
            }
            QString unmatched;
            const QString key = keyOf(*address, lids_, &unmatched);
            if (!unmatched.isEmpty())
                unmatchedLids_.insert(unmatched);
            if (key.isEmpty())
                continue;
            chatKeys_.insert(key);
            Reading::addYear(load_, key, rows.int32(row, 1), rows.int32(row, 2), rows.real(row, 3),
                             rows.int64(row, 4) == 1);
            if (const auto partner = rows.text(row, 5); partner && !partner->isEmpty())
                load_.hints.insert(key, *partner);
        }
    }

    void readFirstDates()
    {
        Split::Statement firsts = messages(Split::Shape{1, -1, 1, false});
        firsts.sql = [valid = valid_](const QByteArray& condition) -> QByteArray {
            return "SELECT s.ZCONTACTJID, MIN(CASE WHEN " + valid + " THEN m.ZMESSAGEDATE END)" +
                   chatFilter(condition) + "GROUP BY 1";
        };
        const Split::Table rows = Split::rows(*storage_, firsts, parallel_, failure_);
        for (qsizetype row = 0; row < rows.size(); ++row) {
            const auto address = rows.text(row, 0);
            if (!address)
                continue;
            const QString key = keyOf(*address, lids_, nullptr);
            if (!key.isEmpty() && rows.type(row, 1) != SQLITE_NULL)
                setFirst(load_, key, rows.real(row, 1));
        }
    }

    // A grouped statement over the messages, to be given its text.
    static Split::Statement messages(const Split::Shape& shape)
    {
        Split::Statement s;
        s.table = "ZWAMESSAGE";
        s.alias = "m";
        s.dateColumn = "ZMESSAGEDATE";
        s.shape = shape;
        return s;
    }

    // The messages of one-to-one chats with a phone number or a hidden number; `condition` ends the
    // WHERE clause when the statement is split.
    static QByteArray chatFilter(const QByteArray& condition)
    {
        const QByteArray server = whatsAppPhoneServer;
        return "\nFROM ZWAMESSAGE m JOIN ZWACHATSESSION s ON m.ZCHATSESSION = s.Z_PK\n"
               "WHERE (s.ZCONTACTJID LIKE '%@" +
               server + "' OR s.ZCONTACTJID LIKE '%@lid') AND m.ZMESSAGEDATE IS NOT NULL" +
               (condition.isEmpty() ? QByteArray("\n") : condition);
    }

    void count()
    {
        load_.diag = QVariantMap{
            {QStringLiteral("sohbet"), qint64(chatKeys_.size())},
            {QStringLiteral("lid_eslesmeyen_sohbet"), qint64(unmatchedLids_.size())},
            {QStringLiteral("lid_esleme"), qint64(lids_.size())},
            {QStringLiteral("lid_esleme_rehberden"), qint64(lidsFromContacts_)},
            {QStringLiteral("en_yeni_mesaj"), latest_ ? Dates::isoUTC(*latest_) : QStringLiteral("yok")},
            {QStringLiteral("mesaj"), Reading::messageCount(load_)},
            {QStringLiteral("yillar"), range(load_)},
        };
    }

    // The card: what was read, what could not be matched, and how old the latest message is.
    void describe(Date now)
    {
        if (chatKeys_.isEmpty() && leftOut_ > 0) {
            // Chats there are; no date of theirs could be read.
            load_.status.state = SourceState::warning;
            load_.status.detail = L("WhatsApp bulundu ama birebir sohbetlerin tarihleri okunamadı.",
                                    "WhatsApp was found but the dates of its one-to-one chats couldn't be read.") +
                                  Reading::leftOutText(leftOut_);
            return;
        }
        if (chatKeys_.isEmpty()) {
            load_.status.state = SourceState::warning;
            load_.status.detail = noChatsText();
            return;
        }
        const qsizetype chats = chatKeys_.size();
        const qsizetype unmatchedCount = unmatchedLids_.size();
        const QString years = range(load_);
        QString detail = L(QString::number(chats) + QStringLiteral(" birebir sohbet, ") + years +
                               QStringLiteral(". Grup yazışmaları sayılmaz."),
                           enCount(chats, QStringLiteral("one-to-one chat"), QStringLiteral("one-to-one chats")) +
                               QStringLiteral(", ") + years + QStringLiteral(". Group chats aren't counted."));
        if (unmatchedCount > 0) {
            detail +=
                L(QLatin1Char(' ') + QString::number(unmatchedCount) +
                      QStringLiteral(" sohbetin numarası WhatsApp tarafından gizli tutulduğu için eşleştirilemedi."),
                  unmatchedCount == 1
                      ? QStringLiteral(" 1 chat couldn't be matched because WhatsApp keeps its number hidden.")
                      : QLatin1Char(' ') + Lang::num(unmatchedCount) +
                            QStringLiteral(" chats couldn't be matched because WhatsApp keeps their numbers hidden."));
        }
        bool stale = false;
        if (latest_) {
            const QString when = Lang::dateFormatter(QStringLiteral("d MMMM yyyy"), QStringLiteral("MMMM d, yyyy"))
                                     .format(Dates::toDateTime(*latest_).toLocalTime());
            const qint64 days = daysSince(*latest_, now);
            stale = days >= 2;
            if (stale)
                detail += L(QStringLiteral(" Dikkat: bu bilgisayardaki son WhatsApp mesajı ") + when +
                                QStringLiteral(" tarihli (") + QString::number(days) +
                                QStringLiteral(" gün önce). Daha yeni yazışmalar listede görünmez; WhatsApp'ın "
                                               "masaüstü verisini güncelle, sonra Yenile'ye bas."),
                            QStringLiteral(" Note: the latest WhatsApp message on this computer is dated ") + when +
                                QStringLiteral(" (") + Lang::num(days) +
                                QStringLiteral(" days ago). Newer chats don't appear in the list; update WhatsApp's "
                                               "desktop data, then click Refresh."));
            else
                detail += L(QStringLiteral(" Bu bilgisayara eşitlenen son mesaj: ") + when + QLatin1Char('.'),
                            QStringLiteral(" Latest message synced to this computer: ") + when + QLatin1Char('.'));
        }
        if (leftOut_ > 0)
            detail += Reading::leftOutText(leftOut_);
        detail += L(" Tarihler, WhatsApp'ın bu bilgisayara eşitlediği mesajlarla sınırlıdır; telefonda olup buraya "
                    "gelmemiş yazışmalar görünmez.",
                    " Dates are limited to the messages WhatsApp has synced to this computer; chats that are on your "
                    "phone but haven't reached it don't appear.");
        // Messages left out are a fault of the file the user may want to mend: the card says so.
        load_.status.state = stale || leftOut_ > 0 ? SourceState::warning : SourceState::ok;
        load_.status.detail = detail;
    }

    const QString base_;
    const Parallel& parallel_;
    ChatLoad load_;
    std::optional<SQLiteRO> storage_;
    QSet<QString> sessionColumns_;
    QSet<QString> messageColumns_;
    QHash<QString, QString> lids_;
    qsizetype lidsFromContacts_ = 0;
    std::optional<Date> latest_;
    QByteArray valid_;   // the condition under which a message's date is one
    qint64 leftOut_ = 0; // messages of the chats read whose date is none
    QSet<QString> chatKeys_;
    QSet<QString> unmatchedLids_;
    std::optional<QString> failure_; // why a query stopped short, the first time one did
};

} // namespace

ChatLoad loadWhatsApp(const QString& base, Date now, const Parallel& parallel)
{
    return WhatsAppRead(base, parallel).run(now);
}

} // namespace ChatSources
