/*
 * Turns an error's kind into a message in the user's language, with text supplying the detail.
 */
#include "backups/decrypterror.h"

#include "core/lang.h"

QString DecryptError::description() const
{
    switch (kind) {
    case Kind::BadBackup:
        return L(QStringLiteral("Yedek okunamadı: ") + text, QStringLiteral("Couldn't read the backup: ") + text);
    // The detail stands at a different place in each language, so both sentences are assembled
    // whole.
    case Kind::MissingFile:
        return L(QStringLiteral("Yedekte ") + text + QStringLiteral(" bulunamadı."),
                 text + QStringLiteral(" wasn't found in the backup."));
    case Kind::Crypto:
        return L(QStringLiteral("Şifre çözme hatası: ") + text, QStringLiteral("Decryption error: ") + text);
    // Leaves the switch for the final return, which also covers any value without a case.
    case Kind::WrongPassword:
        break;
    }
    return L("Yedek şifresi yanlış.", "Wrong backup password.");
}
