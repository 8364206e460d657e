#include "screens/changelog.h"

#include "core/lang.h"

namespace Changelog {

// Only the versions that were built: the first entry is always the version of this build.
QList<Entry> entries()
{
    return {
        {QStringLiteral("0.1.0"),
         {L("İlk sürüm: rehberindeki her kişiyle en son ne zaman ve hangi kanaldan görüştüğün; kayıtlar yalnızca bu "
            "bilgisayarda okunur",
            "First release: when and on which channel you last talked to each person in your contacts; the records "
            "are read only on this computer"),
          L("Temizlik listesi ve korunanlar: asla silinmeyecek kişiler",
            "Cleanup list and Protected: contacts that are never deleted"),
          L("Çift kayıtlar listesi ve tek kartta birleştirme", "Duplicates list and merging into one card"),
          L("Rehber yedekleri ve yedekten geri yükleme (yalnızca eksik kişiler ya da tümü)",
            "Contacts backups and restoring from a backup (only the missing contacts, or all)"),
          L("Uygulama kilidi: açılışta şifre ve isteğe bağlı 2 adımlı doğrulama",
            "App lock: a password at launch and optional two-step verification")}},
    };
}

} // namespace Changelog
