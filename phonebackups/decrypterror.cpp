/*
 * Turns a decryption failure into one sentence in the interface language, chosen by its kind, with
 * the payload text set into it.
 */
#include "phonebackups/decrypterror.h"

#include "core/lang.h"

QString DecryptError::description() const
{
    switch (kind) {
    case Kind::badBackup:
        return L(QStringLiteral("Yedek okunamadı: ") + text, QStringLiteral("Couldn't read the backup: ") + text);
    case Kind::missingFile:
        return L(QStringLiteral("Yedekte ") + text + QStringLiteral(" bulunamadı."),
                 text + QStringLiteral(" wasn't found in the backup."));
    case Kind::crypto:
        return L(QStringLiteral("Şifre çözme hatası: ") + text, QStringLiteral("Decryption error: ") + text);
    // Carries an empty text, so it leaves the switch for the fixed sentence below.
    case Kind::wrongPassword: break;
    }
    return L("Yedek şifresi yanlış.", "Wrong backup password.");
}
