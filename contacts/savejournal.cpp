/*
 * Carries a deletion or merge through an interruption. save() first writes a journal naming the
 * backup, its size and digest and the place of each card in it, then runs the request and ticks
 * off each container as it commits; the journal goes away once the store returns or reports its
 * own error. A journal still present later means the save was cut off. finish() then checks the
 * backup against the journal and deletes the outstanding cards that still match their backed-up
 * copies. Both work under one lock per Contacts folder, and save() deals with an older journal
 * before writing its own.
 */
#include "contacts/savejournal.h"

#include "contacts/contactcleaner.h"
#include "contacts/contactmerger.h"
#include "core/io/ownfolder.h"
#include "core/io/privatefile.h"
#include "core/io/userlock.h"
#include "core/lang.h"
#include "core/paths.h"
#include "platform/vcard.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMultiHash>
#include <QSet>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>

QString SaveJournalError::description() const
{
    switch (kind) {
    case Kind::notWritten:
        return L(QStringLiteral("Rehberde hiçbir şey değişmedi: değişikliğin kaydı önceden yazılamadı (") + text +
                     QLatin1Char(')'),
                 QStringLiteral("Nothing in Contacts was changed: the record of the change couldn't be written first "
                                "(") +
                     text + QLatin1Char(')'));
    case Kind::busy:
        return L("Bu değişiklik yapılmadı: başka bir Korvalo şu anda rehberi değiştiriyor. Biraz sonra tekrar dene.",
                 "This change wasn't made: another Korvalo is changing Contacts right now. Try again in a moment.");
    // Leaves the switch for the return below, where `text` is the complete line that finish()
    // produced about the earlier save.
    case Kind::earlier: break;
    }
    return L(
        QStringLiteral("Bu değişiklik yapılmadı: daha önce yarıda kalmış bir rehber değişikliği önce ele alındı. ") +
            text + QStringLiteral(" Yenile'ye basıp tekrar dene."),
        QStringLiteral("This change wasn't made: an earlier change to Contacts had been interrupted and was dealt "
                       "with first. ") +
            text + QStringLiteral(" Click Refresh and try again."));
}

namespace SaveJournal {

namespace {

constexpr char formatName[] = "korvalo-save-journal";
// decode() accepts this number alone, so raising it makes journals already on disk unusable: they
// are reported and removed, not finished.
constexpr int formatVersion = 1;
// Far above the journal of the largest address book; a larger file is no journal of ours.
constexpr qint64 maxJournalSize = qint64(64) << 20;

// Where the journal and the save's lock of the Contacts folder in use are.
struct Place {
    QString contacts; // the folder's real path
    QString journal;
    QString lockName;
};

Place here()
{
    const QString dir = Paths::addressBookDir();
    // Resolving links gives one folder the same key whichever path leads to it.
    // canonicalFilePath() is empty for a folder that does not exist, hence the fallback to the
    // cleaned absolute path.
    QString real = QFileInfo(dir).canonicalFilePath();
    if (real.isEmpty())
        real = QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
    // Sixteen hexadecimal digits, 64 bits of the hash, turn a path of any length into a short file
    // name part. Each Contacts folder thus gets a journal and a lock of its own.
    const QString key =
        QString::fromLatin1(QCryptographicHash::hash(real.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
    const QString archive = Paths::archiveFile();
    // The journal lies beside the archive when one is set, otherwise in the data folder.
    const QString folder = archive.isEmpty() ? Paths::dataFolder() : QFileInfo(archive).absolutePath();
    return {real, folder + QStringLiteral("/yarim-kalan-kayit-") + key + QStringLiteral(".json"),
            QStringLiteral("rehber-kaydi-") + key + QStringLiteral(".lock")};
}

// One operation of the save. `backupIndex` counts from 0 and is both the operation's place in the
// request and the card's place in the backup file; `update` marks the card a merge keeps, and the
// others are deletions.
struct Card {
    QString identifier;
    QString container;
    bool update = false;
    qsizetype backupIndex = 0;
};

// The cards of one container. `committed` set means the store reported the commit; unset proves
// nothing, since the save may have stopped between the commit and the journal's rewriting.
struct File {
    QString container;
    bool committed = false;
    QList<Card> cards;
};

// The whole record of one save. It holds no card data, only where to find it, which is why the
// backup's size, digest and card count have to be recorded along with its path.
struct Journal {
    Kind kind = Kind::deletion;
    QString contacts;
    QString backup;
    qint64 backupSize = 0;
    QByteArray backupDigest; // SHA-256, hexadecimal
    qsizetype backupCards = 0;
    QList<File> files;
};

// The container is written on the file and again on each of its cards; decode() refuses a journal
// in which the two differ.
QByteArray encode(const Journal& j)
{
    QJsonArray files;
    for (const File& f : j.files) {
        QJsonArray cards;
        for (const Card& c : f.cards)
            cards.append(QJsonObject{
                {QStringLiteral("identifier"), c.identifier},
                {QStringLiteral("container"), c.container},
                {QStringLiteral("operation"), c.update ? QStringLiteral("update") : QStringLiteral("delete")},
                {QStringLiteral("backup"), qint64(c.backupIndex)}});
        files.append(QJsonObject{{QStringLiteral("container"), f.container},
                                 {QStringLiteral("committed"), f.committed},
                                 {QStringLiteral("cards"), cards}});
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("format"), QLatin1String(formatName)},
                                     {QStringLiteral("version"), formatVersion},
                                     {QStringLiteral("operation"),
                                      j.kind == Kind::merge ? QStringLiteral("merge") : QStringLiteral("delete")},
                                     {QStringLiteral("contacts"), j.contacts},
                                     {QStringLiteral("backup"),
                                      QJsonObject{{QStringLiteral("path"), j.backup},
                                                  {QStringLiteral("size"), j.backupSize},
                                                  {QStringLiteral("sha256"), QString::fromLatin1(j.backupDigest)},
                                                  {QStringLiteral("cards"), qint64(j.backupCards)}}},
                                     {QStringLiteral("files"), files}})
        .toJson();
}

// A whole number of the JSON, or none.
std::optional<qint64> whole(const QJsonValue& v)
{
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    // 9e15 lies just under 2^53, up to which a double holds whole numbers exactly, so the cast
    // loses nothing. 12 passes; -1 and 2.5 give none.
    if (d < 0 || d > 9e15 || std::floor(d) != d)
        return std::nullopt;
    return qint64(d);
}

// The journal the text holds, or none when it is not one this program writes.
std::optional<Journal> decode(const QByteArray& text)
{
    // Cards get deleted on the strength of this text, so one wrong field rejects the journal as a
    // whole; nothing is repaired or skipped.
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    Journal j;
    const QString operation = o.value(QStringLiteral("operation")).toString();
    // An absent field reads as an empty string or 0 and fails these comparisons, so it needs no
    // test of its own.
    if (o.value(QStringLiteral("format")).toString() != QLatin1String(formatName) ||
        o.value(QStringLiteral("version")).toInt() != formatVersion ||
        (operation != QLatin1String("delete") && operation != QLatin1String("merge")))
        return std::nullopt;
    j.kind = operation == QLatin1String("merge") ? Kind::merge : Kind::deletion;
    j.contacts = o.value(QStringLiteral("contacts")).toString();
    const QJsonObject backup = o.value(QStringLiteral("backup")).toObject();
    j.backup = backup.value(QStringLiteral("path")).toString();
    const std::optional<qint64> size = whole(backup.value(QStringLiteral("size")));
    const std::optional<qint64> count = whole(backup.value(QStringLiteral("cards")));
    j.backupDigest = backup.value(QStringLiteral("sha256")).toString().toLatin1();
    // fromHex() skips characters that are not hexadecimal, so the digest is turned back and
    // compared to expose them. This also refuses capital letters, which toHex() does not produce
    // and which would fail the later comparison with the backup's digest.
    if (j.contacts.isEmpty() || !QFileInfo(j.backup).isAbsolute() || !size || !count || *count < 1 ||
        j.backupDigest.size() != 64 || QByteArray::fromHex(j.backupDigest).toHex() != j.backupDigest)
        return std::nullopt;
    j.backupSize = *size;
    j.backupCards = qsizetype(*count);

    // Backup places already claimed. Two cards at one place would mean one of them is checked
    // against the wrong copy.
    QSet<qsizetype> places;
    int updates = 0;
    const QJsonValue files = o.value(QStringLiteral("files"));
    if (!files.isArray() || files.toArray().isEmpty())
        return std::nullopt;
    for (const QJsonValue& fv : files.toArray()) {
        const QJsonObject fo = fv.toObject();
        File f;
        f.container = fo.value(QStringLiteral("container")).toString();
        const QJsonValue committed = fo.value(QStringLiteral("committed"));
        const QJsonValue cards = fo.value(QStringLiteral("cards"));
        // save() creates a file entry together with its first card, so an empty card list cannot
        // come from it.
        if (!committed.isBool() || !cards.isArray() || cards.toArray().isEmpty())
            return std::nullopt;
        f.committed = committed.toBool();
        for (const QJsonValue& cv : cards.toArray()) {
            const QJsonObject co = cv.toObject();
            Card c;
            c.identifier = co.value(QStringLiteral("identifier")).toString();
            c.container = co.value(QStringLiteral("container")).toString();
            const QString op = co.value(QStringLiteral("operation")).toString();
            const std::optional<qint64> at = whole(co.value(QStringLiteral("backup")));
            // With three cards in the backup the places 0, 1 and 2 are accepted and 3 is not, so a
            // later lookup stays within the backup.
            if (c.identifier.isEmpty() || c.container != f.container || !at || *at >= j.backupCards ||
                places.contains(qsizetype(*at)) || (op != QLatin1String("delete") && op != QLatin1String("update")))
                return std::nullopt;
            c.update = op == QLatin1String("update");
            c.backupIndex = qsizetype(*at);
            places.insert(c.backupIndex);
            updates += c.update ? 1 : 0;
            f.cards.append(c);
        }
        j.files.append(f);
    }
    // A deletion updates nothing; a merge updates its kept card alone.
    if (updates != (j.kind == Kind::merge ? 1 : 0))
        return std::nullopt;
    return j;
}

// Writes the journal whole, flushed to disk. Throws SystemError.
void write(const Place& place, const Journal& j)
{
    // makePath() answers an errno, 0 for success. The folder may not exist yet when the first save
    // is made.
    if (const int err = OwnFolder::makePath(QFileInfo(place.journal).absolutePath()))
        throw SystemError::ownFile(err, place.journal);
    PrivateFile::replace(place.journal, encode(j), true);
}

// Records that the file of `container` committed. Never throws: the other files are still to
// commit, and a file left unrecorded has its cards looked at in the store again by finish().
void recordCommitted(const Place& place, Journal& j, const QString& container) noexcept
{
    // The tick is set in memory before the write. If this write fails, the next one that succeeds
    // records both commits.
    for (File& f : j.files)
        if (f.container == container)
            f.committed = true;
    try {
        write(place, j);
    } catch (...) {
    }
}

// unlink() takes away a link itself, not its target. A failure goes unreported; a journal left
// behind is picked up by the next finish(), which checks its outstanding cards again.
void remove(const Place& place)
{
    ::unlink(QFile::encodeName(place.journal).constData());
}

// The whole of a file that is no larger than `limit`, opened without following a link and only
// when it is a regular file of the user's. Answers the errno of a failure (EPERM: not such a
// file, EFBIG: larger), 0 on success.
int readOwn(const QString& path, qint64 limit, QByteArray& out)
{
    // O_NONBLOCK keeps the open from hanging on a named pipe put in the file's place. A link at
    // the end of the path fails with ELOOP, which callers get as EPERM, the answer for "not such a
    // file".
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ELOOP ? EPERM : errno;
    struct stat info {};
    int failure = 0;
    // Examined through the descriptor, not the path, so the file that is checked is the one that
    // is read, even if the name is given to another file meanwhile.
    if (::fstat(fd, &info) != 0)
        failure = errno;
    else if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
        failure = EPERM;
    else if (info.st_size > limit)
        failure = EFBIG;
    char buffer[1 << 16];
    // The limit is tested again for each piece because the file can grow after fstat(): with a
    // limit of 100 and 90 bytes read, a piece of 20 ends in EFBIG.
    while (!failure) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            failure = errno;
        else if (n == 0)
            break;
        else if (out.size() + n > limit)
            failure = EFBIG;
        else
            out.append(buffer, n);
    }
    ::close(fd);
    // On failure `out` may already hold part of the file, so callers use it only after a 0.
    return failure;
}

// The backup file's size and digest, as a journal records them. Throws SystemError.
void measure(const QString& backup, Journal& j)
{
    QFile file(backup);
    if (!file.open(QIODevice::ReadOnly))
        throw SystemError(QStringLiteral("posix"), 0, backup + QStringLiteral(": ") + file.errorString());
    // Hashes the file as it is read back, in a stream, so a large backup is not loaded whole here.
    // QFile supplies its error as text, which is why the exceptions carry code 0.
    QCryptographicHash digest(QCryptographicHash::Sha256);
    if (!digest.addData(&file))
        throw SystemError(QStringLiteral("posix"), 0, backup + QStringLiteral(": ") + file.errorString());
    j.backupSize = file.size();
    j.backupDigest = digest.result().toHex();
}

// The backup's cards at the places the journal's cards name, once the file is found exactly as it
// was written: the same size, digest and number of cards. Otherwise `problem` says why, in the
// interface language.
struct BackupRead {
    QHash<qsizetype, Contact> cards;
    QString problem;
};

BackupRead readBackup(const Journal& j)
{
    BackupRead out;
    // Takes in the cards of committed files and the kept card too: a backup that lacks any card
    // the journal names is rejected, even if that card needs no more work.
    QSet<qsizetype> wanted;
    for (const File& f : j.files)
        for (const Card& c : f.cards)
            wanted.insert(c.backupIndex);
    const QString notAsWritten = L("yedek yazıldığı gibi değil (kısalmış ya da değişmiş)",
                                   "its backup isn't as it was written (cut short or changed)");
    QByteArray bytes;
    // The recorded size is the limit. For a recorded size of 1000, a file of 1001 bytes fails here
    // with EFBIG, while one of 999 is read and caught by the size comparison below.
    if (const int err = readOwn(j.backup, j.backupSize, bytes)) {
        if (err == ENOENT)
            out.problem = L("yedeği bulunamadı", "its backup is missing");
        else if (err == EFBIG || err == EPERM)
            out.problem = notAsWritten;
        else
            out.problem = L(QStringLiteral("yedeği okunamadı: "), QStringLiteral("its backup couldn't be read: ")) +
                          SystemError::fromErrno(err).description();
        return out;
    }
    if (bytes.size() != j.backupSize ||
        QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() != j.backupDigest) {
        out.problem = notAsWritten;
        return out;
    }
    // Counts the cards in the order the reader hands them over. It has to advance for unwanted
    // cards as well, or later ones would be stored under the wrong place.
    qsizetype at = 0;
    VCard::Reader reader([&](Contact&& card) {
        if (wanted.contains(at))
            out.cards.insert(at, std::move(card));
        ++at;
    });
    reader.feed(bytes);
    reader.finish();
    // A matching digest proves the bytes, not that they parse into the cards the save named. The
    // partial result is cleared so that no card of a rejected backup is used.
    if (at != j.backupCards || out.cards.size() != wanted.size()) {
        out.cards.clear();
        out.problem = notAsWritten;
    }
    return out;
}

// What finishing found of the cards the save had yet to delete.
struct Outcome {
    int deleted = 0;      // deleted now
    int gone = 0;         // not in the store any more
    int changed = 0;      // no longer what the backup holds: left as they are
    int notTakenOver = 0; // a merge's card whose data the kept card does not hold: left as it is
};

// Whether `kept` holds everything a merge takes over from `other`.
bool holdsAll(const Contact& kept, const Contact& other)
{
    // Plans the merge once more with the card at index 0 as the one kept. If nothing would be
    // added, the other card holds nothing more to take over. No plan at all counts as no, and the
    // card stays.
    const std::optional<MergePlan> p = ContactMerger::planAt({kept, other}, 0);
    return p && p->addedNumbers.isEmpty() && p->addedEmails.isEmpty() && p->addedOther == 0;
}

// Deletes what the save had yet to delete and finds unchanged; records each file that commits.
// Throws what the store throws.
Outcome finishInStore(const Place& place, Journal& j, const BackupRead& backup)
{
    Outcome out;
    QStringList ids;
    const Card* kept = nullptr;
    // `kept` points into the journal's own lists. It is resolved to a store card before execute()
    // runs, because recordCommitted() then goes through those lists for writing.
    for (const File& f : std::as_const(j.files))
        for (const Card& c : f.cards) {
            if (c.update)
                kept = &c;
            // The kept card is fetched even when its file has committed, since the remaining
            // deletions of a merge are judged by what it holds now. Deletions in committed files
            // are done and are not looked up.
            if (c.update || !f.committed)
                ids.append(c.identifier);
        }
    // Nothing is outstanding when the list is empty or holds just the kept card, so the store is
    // not read at all.
    if (ids.size() == (kept ? 1 : 0))
        return out;
    // Fetches the full set of fields, because the comparison with the backed-up copy would
    // otherwise see unfetched fields as changes.
    const QList<Contact> now = ContactStore::contacts({ContactKeySets::all, ids, std::nullopt, false});
    // A multi-hash, since cards in different containers can share an identifier and a plain hash
    // would keep just one of them.
    QMultiHash<QString, const Contact*> byID;
    for (const Contact& s : now)
        byID.insert(s.identifier, &s);
    // A card is named by its container and identifier; one that cannot be told apart is left alone.
    const auto find = [&](const Card& c) -> const Contact* {
        const Contact* found = nullptr;
        // A journal card without a container accepts a match from any container.
        for (auto it = byID.constFind(c.identifier); it != byID.cend() && it.key() == c.identifier; ++it)
            if (c.container.isEmpty() || (*it)->containerIdentifier == c.container) {
                // A second match makes the card ambiguous. The null answer puts it in the `gone`
                // count, and neither candidate is deleted.
                if (found)
                    return nullptr;
                found = *it;
            }
        return found;
    };
    // Null for a deletion, and also for a merge whose kept card cannot be found; in that case no
    // further card of the merge is deleted, as its data might exist nowhere else.
    const Contact* keptNow = kept ? find(*kept) : nullptr;
    ContactSaveRequest save;
    for (const File& f : std::as_const(j.files)) {
        if (f.committed)
            continue;
        for (const Card& c : f.cards) {
            if (c.update)
                continue;
            // The first test that applies decides the count. A merge with three outstanding cards,
            // one already deleted, one edited since and one unchanged and fully taken over, gives
            // gone 1, changed 1, deleted 1.
            const Contact* card = find(c);
            // value() would give an empty card for an unknown place, but readBackup() has made
            // sure that each place in the journal is present.
            const Contact backedUp = backup.cards.value(c.backupIndex);
            if (!card)
                ++out.gone;
            else if (!VCard::difference(*card, backedUp).isEmpty())
                ++out.changed;
            else if (j.kind == Kind::merge && (!keptNow || !holdsAll(*keptNow, *card)))
                ++out.notTakenOver;
            else {
                save.deleteContact(*card, backedUp);
                // Counted before the store has run. If execute() throws, the outcome is never
                // returned, so the number cannot reach a message.
                ++out.deleted;
            }
        }
    }
    // Commits are recorded here as in save(), so a finish that is itself interrupted resumes with
    // the containers still open.
    if (out.deleted > 0)
        ContactStore::execute(save, nullptr, {},
                              [&](const QString& container) { recordCommitted(place, j, container); });
    return out;
}

// The English noun with its count: "1 card", "35 cards".
QString cards(qint64 n)
{
    return enCount(n, QStringLiteral("card"), QStringLiteral("cards"));
}

QString backupNamed(const Journal& j)
{
    return L(QStringLiteral(" Yedek: "), QStringLiteral(" Backup: ")) + j.backup;
}

// The start of a sentence without its verb; the callers append the rest, each with a leading
// space.
QString subject(const Journal& j)
{
    return j.kind == Kind::merge ? L("Yarıda kalan bir kart birleştirmesi", "An interrupted merge of contact cards")
                                 : L("Yarıda kalan bir rehber silmesi", "An interrupted deletion from Contacts");
}

QString finishedLine(const Journal& j, const Outcome& o)
{
    const QString n = QString::number(o.deleted);
    QString text = subject(j);
    // Cards that are gone do not count as left, since the save's aim is met for them. Three gone
    // and nothing else reads "had already reached every card"; two deleted and one changed reads
    // "was finished", followed by a sentence on the changed one.
    const int left = o.changed + o.notTakenOver;
    if (o.deleted == 0 && left == 0)
        text += L(" zaten bütün kartlara ulaşmıştı; yapılacak bir şey kalmamıştı.",
                  " had already reached every card; nothing was left to do.");
    else if (o.deleted == 0)
        text += L(" sürdürülmedi:", " was taken no further:");
    else
        text += L(QStringLiteral(" tamamlandı: ") + n + QStringLiteral(" kart daha silindi."),
                  QStringLiteral(" was finished: ") + n +
                      (o.deleted == 1 ? QStringLiteral(" more card was deleted.")
                                      : QStringLiteral(" more cards were deleted.")));
    if (o.changed > 0)
        text += L(QStringLiteral(" ") + QString::number(o.changed) +
                      QStringLiteral(" kart o zamandan beri değiştiği için olduğu gibi bırakıldı."),
                  QStringLiteral(" ") + cards(o.changed) +
                      (o.changed == 1 ? QStringLiteral(" changed since then and was left as it is.")
                                      : QStringLiteral(" changed since then and were left as they are.")));
    if (o.notTakenOver > 0)
        text += L(QStringLiteral(" ") + QString::number(o.notTakenOver) +
                      QStringLiteral(" kart, kalan kart onların bilgilerinin hepsini tutmadığı için olduğu gibi "
                                     "bırakıldı."),
                  QStringLiteral(" ") + cards(o.notTakenOver) +
                      (o.notTakenOver == 1
                           ? QStringLiteral(" was left as it is: the card that stays doesn't hold all that it holds.")
                           : QStringLiteral(" were left as they are: the card that stays doesn't hold all that they "
                                            "hold.")));
    return text + backupNamed(j);
}

QString unfinishedLine(const Journal& j, const QString& why)
{
    // `why` sits inside the sentence, so it is a clause without a capital or full stop, as
    // readBackup() words its problems.
    return subject(j) +
           L(QStringLiteral(" tamamlanmadı, çünkü ") + why + QStringLiteral("; başka kart silinmedi."),
             QStringLiteral(" wasn't finished, because ") + why + QStringLiteral("; no more cards were deleted.")) +
           backupNamed(j);
}

QString failedLine(const Journal& j, const QString& reason)
{
    // Goes with a journal that finishHeld() keeps; the promise of another try depends on that.
    return subject(j) +
           L(QStringLiteral(" şimdi tamamlanamadı: ") + reason +
                 QStringLiteral(" Rehber bir dahaki açılışta yeniden denenecek."),
             QStringLiteral(" couldn't be finished now: ") + reason +
                 QStringLiteral(" It is tried again the next time Contacts is opened.")) +
           backupNamed(j);
}

QString untrustedLine(const Place& place, const QString& why)
{
    // Points to the backup folder and not to one backup file, because a path taken from an
    // unusable journal means nothing.
    return L(QStringLiteral("Yarıda kalan bir rehber değişikliğinin kaydı kullanılamadı (") + place.journal +
                 QStringLiteral(": ") + why +
                 QStringLiteral("), bu yüzden hiçbir şey tamamlanmadı. Silme ve birleştirme yedekleri şu klasörde: ") +
                 ContactCleaner::backupDir(),
             QStringLiteral("The record of an interrupted change to Contacts couldn't be used (") + place.journal +
                 QStringLiteral(": ") + why +
                 QStringLiteral("), so nothing was finished. The backups of deletions and merges are in the folder ") +
                 ContactCleaner::backupDir());
}

// finish() with the save's lock held, or with no lock to be had.
std::optional<QString> finishHeld(const Place& place)
{
    // The answer is a line to show the user, or none when there was no journal. The journal is
    // kept in two cases, a read error that may pass and an exception while working on the store;
    // the other endings remove it, so they are told once and do not hold up later saves.
    QByteArray text;
    if (const int err = readOwn(place.journal, maxJournalSize, text)) {
        if (err == ENOENT)
            return std::nullopt;
        if (err == EPERM || err == EFBIG) {
            // Not a journal of ours: told once, and out of the way of the next save.
            remove(place);
            return untrustedLine(place, err == EPERM
                                            ? L("bu kullanıcının bir dosyası değil", "not a file of this user's")
                                            : L("çok büyük", "too large"));
        }
        // Perhaps only for now: told, and kept for the next opening.
        return untrustedLine(place, SystemError::fromErrno(err).description());
    }
    std::optional<Journal> journal = decode(text);
    // The file name carries only part of the folder's hash, so the full path inside decides
    // whether the journal belongs here. Identifiers from another address book must not be looked
    // up in this one.
    if (!journal || journal->contacts != place.contacts) {
        remove(place);
        return untrustedLine(place, journal ? L(QStringLiteral("başka bir rehber klasörüne ait: "),
                                                QStringLiteral("it belongs to another Contacts folder: ")) +
                                                  journal->contacts
                                            : L("içeriği Korvalo'nun yazdığı bir kayıt değil",
                                                "its content isn't a record Korvalo writes"));
    }
    const BackupRead backup = readBackup(*journal);
    if (!backup.problem.isEmpty()) {
        // A missing or altered backup leaves no copy to compare with, so the remaining deletions
        // are given up for good.
        remove(place);
        return unfinishedLine(*journal, backup.problem);
    }
    Outcome outcome;
    try {
        outcome = finishInStore(place, *journal, backup);
    } catch (const std::exception& e) {
        // Containers that did commit are already ticked in the journal, so the next attempt starts
        // from there.
        return failedLine(*journal, describe(e));
    }
    // Also reached when cards were left alone as changed or not taken over; they are named in the
    // line and not tried again.
    remove(place);
    return finishedLine(*journal, outcome);
}

} // namespace

QString path()
{
    return here().journal;
}

std::optional<QString> finish()
{
    const Place place = here();
    // A check before the lock is taken, for the usual case of no journal. Errors other than ENOENT
    // go on, so that finishHeld() can report them.
    struct stat info {};
    if (::lstat(QFile::encodeName(place.journal).constData(), &info) != 0 && errno == ENOENT)
        return std::nullopt;
    // A save that holds the lock is running: its journal is no interrupted one. Without a folder
    // for locks the journal is finished all the same: every card is checked against the store.
    const UserLock lock = UserLock::take(place.lockName, std::chrono::milliseconds(0));
    // The wait is zero, so opening Contacts is not held up by a running save.
    if (lock.outcome() == UserLock::Outcome::busy)
        return std::nullopt;
    return finishHeld(place);
}

void finishFirst()
{
    // Stops the caller even when the earlier save was finished successfully: the cards it is about
    // to change were read before that and may be out of date.
    if (std::optional<QString> line = finish())
        throw SaveJournalError(SaveJournalError::Kind::earlier, std::move(*line));
}

void save(Kind kind, const QString& backup, const ContactSaveRequest& request,
          const ContactStore::CommitCheck& failCommit)
{
    const Place place = here();
    // Unlike finish(), this waits up to the store's busy timeout. The lock stays in scope to the
    // end of the function, so it covers the journal's writing, the save and the removal.
    const UserLock lock = UserLock::take(place.lockName, std::chrono::milliseconds(ContactStore::busyTimeoutMs));
    if (lock.outcome() == UserLock::Outcome::busy)
        throw SaveJournalError(SaveJournalError::Kind::busy);
    // A save interrupted after this one's caller looked: its cards come first.
    if (std::optional<QString> line = finishHeld(place))
        throw SaveJournalError(SaveJournalError::Kind::earlier, std::move(*line));

    Journal j;
    j.kind = kind;
    j.contacts = place.contacts;
    j.backup = QFileInfo(backup).absoluteFilePath();
    // Relies on the backup holding one card per operation in the same order. With any other
    // number, finishing would reject the backup as not as it was written.
    j.backupCards = request.operations().size();
    for (qsizetype n = 0; n < request.operations().size(); ++n) {
        const ContactSaveRequest::Operation& op = request.operations()[n];
        const QString& container = op.contact.containerIdentifier;
        // Groups the operations by container while `n` keeps their place in the request. Delete in
        // X, update in Y, delete in X gives X with places 0 and 2 and Y with place 1.
        auto file =
            std::find_if(j.files.begin(), j.files.end(), [&](const File& f) { return f.container == container; });
        if (file == j.files.end())
            file = j.files.insert(j.files.end(), File{container, false, {}});
        file->cards.append(
            {op.contact.identifier, container, op.kind == ContactSaveRequest::Operation::Kind::update, n});
    }
    // The store has not been touched yet, so a failure here can truthfully say that nothing
    // changed. The removal clears whatever a failed write may have left.
    try {
        measure(j.backup, j);
        write(place, j);
    } catch (const SystemError& e) {
        remove(place);
        throw SaveJournalError(SaveJournalError::Kind::notWritten,
                               place.journal + QStringLiteral(": ") + e.description());
    }

    try {
        // From here until the removal a crash leaves the journal on disk. An exception of another
        // type than the one caught below leaves it too, and the next finish() takes it up.
        ContactStore::execute(request, nullptr, failCommit,
                              [&](const QString& container) { recordCommitted(place, j, container); });
    } catch (const ContactStoreError&) {
        // Its description tells what was saved and what was not.
        remove(place);
        throw;
    }
    remove(place);
}

} // namespace SaveJournal
