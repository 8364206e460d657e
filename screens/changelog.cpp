/*
 * Holds the release notes as literals in the code, each a version paired with its Turkish and
 * English texts, so a list kept across a language switch stays in the old language until entries()
 * is called again.
 */
#include "screens/changelog.h"

#include "core/lang.h"

namespace Changelog {

// Newest first; the first entry is always the version of this build.
QList<Entry> entries()
{
    // Order is as written, nothing sorts it, so a new release goes on top. Each inner brace is one
    // version's items: 1.3.0 has two L() calls, hence two items. Adjacent literals, as in 1.3.1's
    // English text, join into one argument; a comma between them would pass L a third.
    return {
        {QStringLiteral("1.3.1"),
         {L("Düzeltme: tema \"Sistemle aynı\"ya geri alındığında pencere yarı açık yarı koyu kalmıyor",
            "Fix: the window no longer stays half light, half dark after switching the theme back to \"Match the "
            "system\"")}},
        {QStringLiteral("1.3.0"),
         {L("Uygulama kilidi: açılışta şifre ve isteğe bağlı 2 adımlı doğrulama",
            "App lock: a password at launch and optional two-step verification"),
          L("Yedek yönetimi ve yedekten geri yükleme (yalnızca eksik kişiler ya da tümü)",
            "Backup management and restoring from a backup (only the missing contacts, or all)")}},
        {QStringLiteral("1.2.0"),
         {L("Çift kayıtlar listesi ve tek kartta birleştirme", "Duplicates list and merging into one card")}},
        {QStringLiteral("1.1.0"),
         {L("Korunanlar: asla silinmeyecek kişiler", "Protected: contacts that are never deleted")}},
    };
}

} // namespace Changelog
