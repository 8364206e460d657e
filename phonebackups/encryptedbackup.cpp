#include "phonebackups/encryptedbackup.h"

#include "core/errors.h"
#include "core/io/foreignfile.h"
#include "core/lang.h"
#include "phonebackups/decrypterror.h"
#include "phonebackups/plist.h"

#include <QFile>
#include <QUuid>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

namespace {

constexpr qsizetype kFileKeyRecordSize = 44; // 4 bytes we do not read, then the 40-byte wrap
constexpr int kSQLiteHeaderSize = 15;        // "SQLite format 3" without its closing zero

struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

// Opens the folder `name` under the folder `dirFd` without following a symbolic link, so that
// nothing the backup holds can lead out of its folder. A link, or anything but a folder, is a
// damaged backup; a missing entry or a refused open is the system's error.
int openFolderInside(int dirFd, const QString& name, const QString& item)
{
    const int fd =
        ::openat(dirFd, QFile::encodeName(name).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_DIRECTORY);
    if (fd < 0) {
        const int err = errno;
        if (err == ELOOP || err == ENOTDIR)
            throw DecryptError::badBackup(item);
        throw SystemError::fromErrno(err, name);
    }
    return fd;
}

// Reads "<dir>/<parts...>", every part a plain entry of the folder before it and the last a
// regular file (a planted link, pipe or device is a damaged backup, and cannot stall the read).
QByteArray readInBackup(const QString& dir, std::initializer_list<QString> parts, const QString& item)
{
    const int top = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_CLOEXEC | O_DIRECTORY);
    if (top < 0)
        throw SystemError::fromErrno(errno, dir);
    std::optional<Fd> folder;
    folder.emplace(top);
    const QString* last = parts.end() - 1;
    for (const QString* part = parts.begin(); part != last; ++part) {
        const int next = openFolderInside(folder->fd, *part, item);
        folder.emplace(next);
    }
    try {
        ForeignFile file(folder->fd, *last, dir + QLatin1Char('/') + QStringList(parts).join(QLatin1Char('/')));
        return file.readAll();
    } catch (const WrongFileKind&) {
        throw DecryptError::badBackup(item);
    }
}

// A file ID names a stored file: the SHA-1 of domain and path, 40 lower-case hexadecimal digits.
bool isFileID(const QString& id)
{
    if (id.size() != 40)
        return false;
    for (const QChar c : id)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    return true;
}

std::uint32_t littleEndian32(const QByteArray& b)
{
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData());
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

const Crypto::SecureBytes& classKey(const ClassKeys& keys, std::uint32_t cls, const QString& missing)
{
    const auto it = keys.find(cls);
    if (it == keys.end())
        throw DecryptError::crypto(missing);
    return it->second;
}

} // namespace

Crypto::SecureBytes EncryptedBackup::aesUnwrap(const Crypto::SecureBytes& kek, const QByteArray& wrapped)
{
    std::optional<Crypto::SecureBytes> key = Crypto::aesUnwrap(kek, wrapped);
    if (!key)
        throw DecryptError::crypto(L("anahtar açılamadı", "couldn't unwrap the key"));
    return std::move(*key);
}

QByteArray EncryptedBackup::aesCBCDecrypt(const Crypto::SecureBytes& key, const QByteArray& data, const QString& item)
{
    try {
        return Crypto::aesCbcDecrypt(key, data);
    } catch (const Crypto::CryptoError& e) {
        throw DecryptError::crypto(item.isEmpty() ? e.step() : item + QStringLiteral(": ") + e.step());
    }
}

QByteArray EncryptedBackup::unpadManifest(QByteArray deciphered)
{
    const qsizetype n = deciphered.size();
    if (n == 0)
        return deciphered;
    const int p = static_cast<unsigned char>(deciphered.back());
    if (p >= 1 && p <= 16 && n >= p && (n - p) % 512 == 0)
        deciphered.truncate(n - p);
    return deciphered;
}

bool EncryptedBackup::looksLikeSQLite(const QByteArray& plain)
{
    return plain.size() >= kSQLiteHeaderSize && plain.startsWith(QByteArrayView("SQLite format 3", kSQLiteHeaderSize));
}

EncryptedBackup::FileMeta EncryptedBackup::parseFileMeta(const QByteArray& record)
{
    const PlistValue root = Plist::parse(record);
    const PlistValue& objects = root["$objects"];
    if (!root.isDict() || !objects.isArray())
        throw DecryptError::badBackup(L("dosya bilgisi", "file info"));

    std::optional<qint64> cls;
    std::optional<QByteArray> key;
    qint64 size = 0;
    // Only the archive's own objects are walked; its references are not followed.
    for (const PlistValue& element : objects.asArray()) {
        if (element.isDict()) {
            if (const auto c = element["ProtectionClass"].toInteger())
                cls = *c;
            if (const auto s = element["Size"].toInteger())
                size = *s;
            if (const auto d = element["NS.data"].toData(); d && d->size() == kFileKeyRecordSize)
                key = *d;
        } else if (const auto d = element.toData(); d && d->size() == kFileKeyRecordSize) {
            key = *d;
        }
    }
    if (!cls || !key)
        throw DecryptError::badBackup(L("dosya anahtarı", "file key"));
    // Classes are unsigned 32-bit numbers; any other value names no class the keybag can hold.
    if (*cls < 0 || *cls > qint64(UINT32_MAX))
        throw DecryptError::badBackup(L("dosya bilgisi", "file info"));
    return FileMeta{std::uint32_t(*cls), key->mid(4), size};
}

EncryptedBackup::EncryptedBackup(const QString& dir, const QString& password)
    : dir_(dir), tmp_(PrivateDir::create(QStringLiteral("Korvalo-yedek-")))
{
    // From here on every failure leaves through the members' destructors: the connection is
    // closed and the private folder removed before the caller sees the error.
    PlistValue manifest;
    try {
        manifest = Plist::readFile(dir_ + QStringLiteral("/Manifest.plist"));
    } catch (const KorvaloError&) {
        throw DecryptError::badBackup(QStringLiteral("Manifest.plist"));
    }
    const auto keybag = manifest["BackupKeyBag"].toData();
    const auto manifestKey = manifest["ManifestKey"].toData();
    if (!manifest.isDict() || !keybag || !manifestKey || manifestKey->size() <= 4)
        throw DecryptError::badBackup(QStringLiteral("Manifest.plist"));

    classKeys_ = Keybag::unlock(*keybag, Crypto::SecureBytes::fromUtf8(password));

    const Crypto::SecureBytes& manifestClassKey =
        classKey(classKeys_, littleEndian32(*manifestKey), L("Manifest sınıf anahtarı yok", "no Manifest class key"));
    const QString index = QStringLiteral("Manifest.db");
    QByteArray plain;
    {
        const Crypto::SecureBytes key = aesUnwrap(manifestClassKey, manifestKey->mid(4));
        plain = unpadManifest(aesCBCDecrypt(key, readInBackup(dir_, {index}, index), index));
    }
    // The password is right by now: the keybag's class keys and the index's key unwrapped, and a
    // wrong key never passes the unwrap's integrity check. An index that is no database is a
    // damaged backup, which another password would not mend.
    if (!looksLikeSQLite(plain))
        throw DecryptError::badBackup(plain.isEmpty() ? L("Manifest.db boş", "Manifest.db is empty")
                                                      : L("Manifest.db çözülünce bir veritabanı değil",
                                                          "Manifest.db doesn't decipher to a database"));

    const QString path = tmp_.writeFile(QStringLiteral("Manifest.db"), plain);
    plain = QByteArray();
    sqlite3* handle = nullptr;
    const int rc = sqlite3_open_v2(SQLite::plainFileName(path).constData(), &handle, SQLITE_OPEN_READONLY, nullptr);
    manifestDB_ = SQLiteConnection(handle);
    if (rc != SQLITE_OK)
        throw DecryptError::badBackup(L("Manifest.db açılamadı", "couldn't open Manifest.db"));
}

QString EncryptedBackup::decryptFile(const QString& domain, const QString& relativePath) const
{
    SQLiteStatement lookup(manifestDB_.handle(),
                           "SELECT fileID, file FROM Files WHERE domain = ? AND relativePath = ?");
    if (!lookup.valid())
        throw DecryptError::badBackup(L("Manifest sorgusu", "Manifest query"));
    lookup.bind(1, domain);
    lookup.bind(2, relativePath);
    if (lookup.step() != SQLITE_ROW || lookup.isNull(0))
        throw DecryptError::missingFile(relativePath);
    const void* blob = sqlite3_column_blob(lookup.get(), 1);
    if (!blob)
        throw DecryptError::missingFile(relativePath);
    const QByteArray record(static_cast<const char*>(blob), sqlite3_column_bytes(lookup.get(), 1));
    const QString fileID = lookup.string(0);
    // The ID becomes a path: only the form the backup format gives may get that far.
    if (!isFileID(fileID))
        throw DecryptError::badBackup(L("dosya kimliği", "file ID"));

    const FileMeta meta = parseFileMeta(record);
    const Crypto::SecureBytes& wrapping = classKey(
        classKeys_, meta.protectionClass,
        L(QStringLiteral("sınıf %1 anahtarı yok"), QStringLiteral("no key for class %1")).arg(meta.protectionClass));
    QByteArray plain;
    {
        const Crypto::SecureBytes key = aesUnwrap(wrapping, meta.wrappedKey);
        plain = aesCBCDecrypt(key, readInBackup(dir_, {fileID.left(2), fileID}, fileID), relativePath);
    }
    if (meta.size > 0 && meta.size < plain.size())
        plain.truncate(qsizetype(meta.size));
    return tmp_.writeFile(QUuid::createUuid().toString(QUuid::WithoutBraces), plain);
}
