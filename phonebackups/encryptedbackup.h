#pragma once

#include "core/crypto/crypto.h"
#include "core/io/privatedir.h"
#include "core/sqlite/sqlite.h"
#include "phonebackups/keybag.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

// An unlocked encrypted phone backup. The constructor unlocks the keybag with the password,
// deciphers the index ("Manifest.db") into a private folder (0700, files 0600) and opens it read
// only; decryptFile() then deciphers single files into the same folder. The folder and everything
// in it go away with the object, and also when the constructor fails. The password and every key
// are held only in wiped buffers; nothing is written into the backup folder.
class EncryptedBackup {
  public:
    // Throws DecryptError (wrongPassword for a wrong password: no class key unwraps; an index that
    // is no database after its key unwrapped is a damaged backup), SystemError when the private
    // folder cannot be made or "Manifest.db" cannot be read or written.
    EncryptedBackup(const QString& dir, const QString& password);

    EncryptedBackup(EncryptedBackup&&) noexcept = default;
    EncryptedBackup& operator=(EncryptedBackup&&) = delete; // the connection must close before its folder goes
    EncryptedBackup(const EncryptedBackup&) = delete;
    EncryptedBackup& operator=(const EncryptedBackup&) = delete;

    // Deciphers the file of that domain and path inside the phone into a new file of the private
    // folder and returns its path; the copy stays until the object goes away. Throws
    // DecryptError, PlistError (a file record that is no property list) or SystemError (the
    // stored file missing or unreadable, the copy not written). A failure leaves the object usable.
    QString decryptFile(const QString& domain, const QString& relativePath) const;

    // The private folder of the deciphered copies.
    const QString& tmpDir() const { return tmp_.path(); }

    // What a file record (a keyed archive in the "file" column of the index) gives: the file's
    // protection class, its key wrapped with that class's key (40 bytes) and its plain size (0
    // when the record has none).
    struct FileMeta {
        std::uint32_t protectionClass = 0;
        QByteArray wrappedKey;
        qint64 size = 0;
    };
    // Throws PlistError when the bytes are no property list, DecryptError::badBackup otherwise.
    static FileMeta parseFileMeta(const QByteArray& record);

    // RFC 3394 unwrap; throws DecryptError::crypto when the key does not unwrap.
    static Crypto::SecureBytes aesUnwrap(const Crypto::SecureBytes& kek, const QByteArray& wrapped);
    // AES-CBC with a zero vector, padding kept; throws DecryptError::crypto("AES " + code), after
    // `item` and ": " when one is given (the file whose bytes these are: a cut-short file fails here).
    static QByteArray aesCBCDecrypt(const Crypto::SecureBytes& key, const QByteArray& data,
                                    const QString& item = QString());

    // The deciphered index without its padding: 1 to 16 bytes, given by the last byte, dropped
    // only when what stays is a whole number of 512-byte units (SQLite pages are).
    static QByteArray unpadManifest(QByteArray deciphered);
    // Whether deciphered bytes begin like an SQLite database (the 16th byte is not examined).
    static bool looksLikeSQLite(const QByteArray& plain);

  private:
    QString dir_;
    ClassKeys classKeys_;
    PrivateDir tmp_; // removed after the connection below is closed
    SQLiteConnection manifestDB_;
};
