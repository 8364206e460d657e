/*
 * Holds the terms of use and the privacy policy as Turkish and English templates and hands them
 * out as finished strings. fill() turns a template into a QString with the version and the maker
 * put in. Each of the four per-language functions does this once, on its first call, and keeps the
 * result in a static local. termsText() and privacyText() sit on top of them and choose by the
 * running language. Callers get references to those statics, so they need no set-up call and no
 * particular order. The templates run parallel in pairs, so an edit to one belongs in its
 * counterpart too.
 */
#include "screens/legal.h"

#include "core/lang.h"

namespace Legal {
namespace {

// The version lines name the version in force and the texts name the maker.
QString fill(const char* text)
{
    // Decodes the literal as UTF-8, which the Turkish letters need, and then replaces every
    // occurrence of each placeholder: the terms have one {version} and seven {maker}, the privacy
    // policy one and three. A placeholder with no replace() here, or a misspelt one, isn't
    // reported and reaches the reader with its braces. The version goes in first, so a "{maker}"
    // inside the version string would be replaced as well. All four texts share the same version,
    // so raising it for one changes the version line of the others too. The effective date is not
    // a placeholder and has to be edited in each template.
    return QString::fromUtf8(text)
        .replace(QStringLiteral("{version}"), version)
        .replace(QStringLiteral("{maker}"), maker);
}

// The raw string keeps quotes and line breaks as typed, and only )TEXT" ends it. It opens with "#
// " right after the bracket, so the title is the very first thing in the text. "# " marks the
// title, "## " a section and "- " a list item, with blank lines between blocks. Each paragraph is
// one source line: wrapping or indenting it would put those breaks and spaces into the text
// itself. The Turkish endings after {maker} are fixed characters that fill() doesn't adapt, so
// read those sentences again when the maker's name changes.
const char* const termsTR = R"TEXT(# Kullanım Şartları

Sürüm {version} · Yürürlük tarihi: 1 Aralık 2026

Bu şartlar, {maker} tarafından geliştirilen Korvalo uygulamasının kullanımını düzenler. Korvalo'yu kullanarak bu şartları ve Gizlilik Politikası'nı kabul etmiş olursun.

## 1. Kabul

Başlangıç ekranındaki "Okudum, kabul ediyorum" düğmesine basarak ya da uygulamayı kullanarak bu Kullanım Şartları'nı ve Gizlilik Politikası'nı kabul edersin. Kabul etmiyorsan uygulamayı kullanma ve bilgisayarından kaldır.

## 2. Uygulamanın yaptığı

Korvalo, bu bilgisayarda zaten bulunan kayıtları okur: rehberin, arama geçmişin, WhatsApp ve Mesajlar sohbetlerinin tarihleri, içe aktardığın Telegram dışa aktarımı ve seçtiğin iPhone yedekleri. Bu kayıtlardan her kişiyle en son ne zaman ve hangi kanaldan iletişim kurduğunu ve kişinin rehbere ne zaman eklendiğini listeler. İstediğinde seçtiğin kişileri rehberinden siler, çift kartları birleştirir ve rehberinin yedeğini alır.

## 3. Bilgilerin doğruluğu

Gösterilen tarihler, sayılar ve listeler yalnızca bilgi amaçlıdır ve eksik ya da hatalı olabilir:

- Kayıtlar, bu bilgisayarın sakladığı kadar geriye gider; daha eski iletişimler görünmez.
- "Hiç iletişim yok" bölmesi, o kişiyle hiç konuşmadığın anlamına gelmez; yalnızca bu bilgisayarda bir kayıt bulunamadığını gösterir.
- Her kaynak, yalnızca bu bilgisayara eşitlendiği ya da kopyalandığı kadarıyla okunur.
- Bir numara hiç kimseyle eşleşmeyebilir ya da yanlış kişiyle eşleşebilir.
- Toplu eşitlemeler, kişilerin rehbere eklenme tarihlerini bulanıklaştırabilir.
- Apple, WhatsApp ya da Telegram yazılımlarındaki değişiklikler okunan kayıtları etkileyebilir.

Bir karar vermeden önce, özellikle bir kişiyi silmeden önce, bilgiyi kendin doğrula.

## 4. Silme, yedekler ve sorumluluk

- Rehberinden kimin silineceğine yalnızca sen karar verirsin.
- Rehberin başka cihazlarla ya da bir çevrim içi hesapla eşitleniyorsa silme onlara da yansır; uygulama bir silmeyi geri alamaz.
- Her silme ve birleştirmeden önce bir yedek yazılır ve geri okunarak doğrulanır; yine de yedeğin eksiksiz olduğu ya da geri yüklenebileceği garanti edilmez.
- Hangi kartların çift olduğuna ve hangi kartın kalacağına sen karar verirsin; birleştirmede kart notları aktarılmaz.
- Geri yükleme, Korvalo'nun kişi ekleme penceresinden geçer ve kartlar yalnızca sen onayladığında eklenir.
- Korunanlar listesi ve uygulama kilidi birer kolaylıktır; kilit, bilgisayarındaki dosyaları şifrelemez.
- Yedek hatırlatmaları bir kolaylıktır; hatırlatmanın gelmemesi yedek almama sorumluluğunu kaldırmaz.
- Rehberinin bu uygulamadan bağımsız yedeklerini kendin tutmalısın.

## 5. Yalnızca kendi verilerin

Uygulamayı yalnızca sahibi olduğun ya da kullanma hakkın bulunan cihazlarda, hesaplarda ve verilerde kullan. Kayıtlarda yer alan başka kişilerin kişisel verilerinden sen sorumlusun.

## 6. Kullanım hakkı

{maker}, sana uygulamayı kendi bilgisayarlarında kullanman için kişisel ve devredilemez bir hak tanır. Uygulamanın mülkiyeti {maker}'dadır. Uygulamayı kaynak koduna geri çeviremez, değiştirilmiş kopyalarını dağıtamazsın.

## 7. Garanti verilmemesi

Uygulama "olduğu gibi" ve "mevcut olduğu haliyle" sunulur; hiçbir açık ya da örtülü garanti verilmez.

## 8. Sorumluluğun sınırı

Yasaların izin verdiği ölçüde {maker}, veri kaybından, silinen ya da geri yüklenemeyen kişilerden ve dolaylı zararlardan sorumlu tutulamaz. Bu sınırlar, yasaların sınırlanmasına izin vermediği sorumlulukları etkilemez.

## 9. Üçüncü taraflar

Apple, iPhone, iCloud, WhatsApp ve Telegram adları sahiplerinin ticari markalarıdır; Linux, Linus Torvalds'ın tescilli markasıdır. Uygulamanın bunlarla bir bağı yoktur ve onlar tarafından desteklenmez. Onların ürünlerini kullanman, kendi şartlarına tabidir.

## 10. Değişiklikler

Bu şartlarda önemli bir değişiklik olduğunda uygulama yeni metni gösterir ve kabulünü yeniden ister.

## 11. Sona erme

Bu şartları ihlal edersen kullanım hakkın sona erer. Bilgilerin doğruluğu, silme ve yedekler, yalnızca kendi verilerin, garanti verilmemesi, sorumluluğun sınırı ve uygulanacak hukuk bölümleri sona ermeden sonra da geçerli kalır.

## 12. Uygulanacak hukuk ve yetkili mahkeme

Bu şartlara {maker}'in yerleşik olduğu yerin hukuku uygulanır; uyuşmazlıklarda aynı yerin mahkemeleri ve icra daireleri yetkilidir. Tüketici olarak yasalardan doğan hakların saklıdır.

## 13. Diğer hükümler

Bu şartların bir hükmü geçersiz sayılırsa diğer hükümler geçerli kalır. Bu şartlar ve Gizlilik Politikası, seninle {maker} arasındaki anlaşmanın tamamıdır.

## 14. İletişim

Sorularını, Korvalo'yu edindiğin yerde {maker}'in yayımladığı iletişim bilgileri üzerinden iletebilirsin.
)TEXT";

// Follows the Turkish terms section by section, 1 to 14, with one addition: section 13 says that
// this is a translation and that the Turkish text prevails. Section 11 lists by name the sections
// that outlive termination, which are 3, 4, 5, 7, 8 and 12, so renaming or splitting one of them
// means changing that list too. Sections 1 and 3 quote the label of the accept button and the name
// of a pane. Those quotes are plain text, so a label changed in the interface must be changed here
// by hand, in the wording of the same language.
const char* const termsEnglish = R"TEXT(# Terms of Use

Version {version} · Effective date: December 1, 2026

These terms govern your use of Korvalo, an application made by {maker}. By using Korvalo you accept these terms and the Privacy Policy.

## 1. Acceptance

By pressing "I've read and accept" on the start screen, or by using the application, you accept these Terms of Use and the Privacy Policy. If you don't accept them, don't use the application and remove it from your computer.

## 2. What the application does

Korvalo reads records that are already on this computer: your contacts, your call history, the dates of your WhatsApp and Messages conversations, a Telegram export you import, and the iPhone backups you select. From these records it lists when you were last in touch with each person and on which channel, and when each person was added to your contacts. On your request it deletes the people you choose from your contacts, merges duplicate cards and backs up your contacts.

## 3. Accuracy of the information

The dates, numbers and lists shown are for information only and may be incomplete or wrong:

- The records go back only as far as this computer keeps them; older contact doesn't show.
- The "Never contacted" pane doesn't mean you never talked to that person; it only shows that no record was found on this computer.
- Each source is read only as far as it was synced or copied to this computer.
- A number may be matched to no one, or to the wrong person.
- Bulk syncs can blur the dates on which people were added to your contacts.
- Changes in Apple, WhatsApp or Telegram software can affect the records that are read.

Verify the information yourself before you make a decision, above all before you delete someone.

## 4. Deletion, backups and responsibility

- Only you decide who is deleted from your contacts.
- If your contacts are synced with other devices or an online account, a deletion reaches them too; the application can't undo a deletion.
- Before every deletion and merge a backup is written and read back to verify it; still, there is no guarantee that a backup is complete or can be restored.
- You decide which cards are duplicates and which card stays; notes on cards are not carried over in a merge.
- Restoring goes through Korvalo's add-contacts window, and cards are added only when you confirm.
- The protected list and the app lock are conveniences; the lock doesn't encrypt the files on your computer.
- Backup reminders are a convenience; a reminder that doesn't arrive doesn't take away the responsibility for backing up.
- You should keep backups of your contacts that don't depend on this application.

## 5. Your own data only

Use the application only on devices, accounts and data that you own or are allowed to use. You are responsible for the personal data of other people that appears in the records.

## 6. Right of use

{maker} grants you a personal, non-transferable right to use the application on your own computers. Ownership of the application stays with {maker}. You may not turn the application back into source code or distribute modified copies of it.

## 7. No warranty

The application is provided "as is" and "as available", without any warranty, express or implied.

## 8. Limitation of liability

As far as the law allows, {maker} is not liable for data loss, for people deleted or not restored, or for indirect damage. These limits don't affect liabilities that the law doesn't allow to be limited.

## 9. Third parties

Apple, iPhone, iCloud, WhatsApp and Telegram are trademarks of their owners; Linux is a registered trademark of Linus Torvalds. The application is not affiliated with or endorsed by them. Your use of their products follows their own terms.

## 10. Changes

When these terms change materially, the application shows the new text and asks you to accept it again.

## 11. Termination

Your right of use ends if you breach these terms. The sections on the accuracy of the information, deletion and backups, your own data, no warranty, limitation of liability and governing law stay in force after termination.

## 12. Governing law and jurisdiction

These terms are governed by the law of the place where {maker} has its seat; the courts and enforcement offices of that place have jurisdiction over disputes. Your statutory rights as a consumer are reserved.

## 13. Other provisions

If a provision of these terms is held invalid, the other provisions remain in force. These terms and the Privacy Policy are the whole agreement between you and {maker}. This English text is a translation; where it differs from the Turkish text, the Turkish text prevails.

## 14. Contact

You can send your questions to {maker} through the contact details published where you obtained Korvalo.
)TEXT";

// Describes concrete behaviour: the places that are read, the files that are written, their names
// and who can read them. None of it is taken from the code that does the work, so moving a file,
// storing a new kind of data or renaming a folder means editing this text as well. The
// introduction points to the web site section by its number, 6, and inserting a section before it
// would break that reference. That the application has no code connecting to the internet is said
// twice, in sections 1 and 7, and both sentences have to stay true together.
const char* const privacyTR = R"TEXT(# Gizlilik Politikası

Sürüm {version} · Yürürlük tarihi: 1 Aralık 2026

Bu politika, {maker} tarafından geliştirilen Korvalo uygulamasının hangi verileri okuduğunu ve nerede sakladığını anlatır. Ürünün web sitesi için de geçerlidir (6. bölüm).

## 1. Özet

- Uygulama hiçbir veriyi kimseye göndermez; internete bağlanan bir kodu yoktur.
- Hesap oluşturmaz; reklam, analiz ya da izleme içermez.
- Okuduğu her şey bu bilgisayarda kalır.

## 2. Uygulamanın bu bilgisayarda okudukları

Korvalo, aşağıdaki kayıtları ev klasöründe bir Mac'in kullandığı yerlerde (ya da KORVALO_ ile başlayan ortam değişkenlerinin gösterdiği yerlerde) yalnızca okuyarak açar; bu dosyalara hiçbir zaman yazmaz:

- Rehber: "Library/Application Support/AddressBook" klasöründeki rehber veritabanlarından kartların adları, kurumları, numaraları, e-posta adresleri ve oluşturulma tarihleri.
- Arama geçmişi: "Library/Application Support/CallHistoryDB" klasöründeki arama kayıtlarının numarası, tarihi, süresi ve yönü.
- WhatsApp ve Mesajlar: "Library/Group Containers/group.net.whatsapp.WhatsApp.shared" ve "Library/Messages/chat.db" veritabanlarından kiminle, ne zaman ve kaç mesajla yazıştığın; mesajların içeriği hiçbir zaman okunmaz.
- Telegram: yalnızca seçtiğin Telegram Desktop dışa aktarımı; her sohbetten kişi, tarih ve mesaj sayıları alınır, mesaj metinleri saklanmaz.
- iPhone yedekleri: "Library/Application Support/MobileSync/Backup" klasöründeki yedeklerin cihaz adı, modeli ve tarihi listelenir; rehber ve arama kayıtları yalnızca senin seçtiğin yedekten okunur. Şifreli bir yedeğin şifresi yalnızca o anda kullanılır ve hiçbir zaman saklanmaz.

Kişileri silmek, kartları birleştirmek ve rehberin yedeğini almak yalnızca senin onayınla yapılır.

## 3. Bu bilgisayarda saklanan dosyalar

- Arşiv ve özet: "~/.local/share/Korvalo" klasöründeki "arsiv.sqlite" (aramalar, oluşturulma tarihleri, sohbet sayıları, temizlik ve korunanlar listelerin, gizlediğin çift kart grupları ve içe aktarılan yedekler) ve "ozet.json" (son okumanın sayıları). Yalnızca senin okuyabileceğin izinlerle yazılır.
- Yedekler: Belgeler klasöründeki "Korvalo/Silinen kişiler" (silme ve birleştirmeden önceki yedekler) ve "Korvalo/Rehber yedekleri" (rehber yedekleri) klasörlerinde vCard dosyaları.
- Ayarlar: "~/.config/Korvalo/Korvalo.conf" dosyasında dil, görünüm, hatırlatma aralıkları ve bu metinleri kabul ettiğin sürüm.
- Uygulama kilidi: masaüstünün parola deposunda (Secret Service; örneğin GNOME Keyring ya da KWallet) "Korvalo kilidi" adlı tek bir kayıt. Şifrenin kendisi hiçbir zaman saklanmaz; yalnızca tuzlanmış özeti, iki adımlı doğrulama anahtarı, kurtarma kodlarının özetleri ve yanlış deneme sayaçları saklanır.
- Geçici dosyalar: okunan veritabanlarının ve şifresi çözülen yedek dosyalarının kopyaları, yalnızca senin açabileceğin geçici bir klasörde tutulur ve okuma bitince silinir; geri yükleme için hazırlanan vCard dosyası geçici klasördeki "Korvalo-geri-yukleme" klasöründe kalır.
- Yedek hatırlatması: bildirimleri açarsan, kullanıcı oturumunun zamanlayıcısı (systemd) "rehber-yedegi-hatirlatma" adlı bir hatırlatma ve yalnızca senin okuyabileceğin metin dosyası tutar.
- Dışa aktardığın CSV dosyaları: kaydetmeyi seçtiğin yerde.

Uygulama günlük dosyası yazmaz. Bu dosyaları ve parola deposundaki kaydı silip uygulamayı kaldırdığında geride hiçbir şey kalmaz. Yedek ve CSV dosyalarını paylaşırsan içlerindeki kişisel verileri de paylaşmış olursun.

## 4. İzinler

- Dosya erişimi: Linux'ta ayrı bir "Tam Disk Erişimi" izni yoktur; Korvalo kayıtları kullanıcı hesabının dosya izinleriyle okur. Okuyamadığı bir kaynağı Kaynaklar ekranında gösterir.
- Rehber: rehberin yalnızca sen kişileri silmek, kartları birleştirmek ya da geri yüklemek istediğinde ve onayladığında değiştirilir.
- Bildirimler: yalnızca yedek hatırlatmaları için, bu bilgisayarda zamanlanır ve masaüstünün bildirim servisiyle gösterilir.

Hatırlatmaları Korvalo'nun ayarlarından, bildirimleri masaüstünün bildirim ayarlarından istediğin zaman kapatabilirsin.

## 5. Başka kişilerin verileri

Kayıtlardaki başka kişilerin adları ve numaraları bu bilgisayarda, senin denetiminde kalır.

## 6. Web sitesi

Ürünün web sitesi çerez, reklam ya da izleme kullanmaz; barındırma hizmeti standart erişim kayıtları tutabilir.

## 7. İşletim sisteminin denetimleri

Korvalo'nun internete bağlanan bir kodu yoktur. Uygulamayı kurarken ya da güncellerken işletim sisteminin paket yöneticisi kendi paket kaynaklarına bağlanabilir; bu bağlantıda Korvalo'nun okuduğu hiçbir veri paylaşılmaz.

## 8. Çocuklar

Uygulama 18 yaşından küçükler için tasarlanmamıştır.

## 9. Hakların

{maker}, uygulamanın kullanıcılarına ait hiçbir veriyi tutmaz. Bizimle yazıştığında, yürürlükteki kişisel verilerin korunması mevzuatından doğan haklarını kullanabilirsin.

## 10. Değişiklikler

Bu politikada önemli bir değişiklik olduğunda uygulama yeni metni gösterir ve kabulünü yeniden ister.

## 11. İletişim

Sorularını, Korvalo'yu edindiğin yerde {maker}'in yayımladığı iletişim bilgileri üzerinden iletebilirsin.
)TEXT";

// Carries the same 11 sections as the Turkish policy. Names on disk such as "arsiv.sqlite" and
// "Silinen kişiler" stay in Turkish because they are what the user will find in the folders;
// translating them would send the reader to something that doesn't exist. Some wording differs on
// purpose in strength and should be kept when editing: for WhatsApp and Messages the contents are
// "never read", while for a Telegram export the message texts are "not kept". The reference to
// section 6 in the introduction depends on the numbering here, separately from the Turkish one.
const char* const privacyEnglish = R"TEXT(# Privacy Policy

Version {version} · Effective date: December 1, 2026

This policy explains which data Korvalo, an application made by {maker}, reads and where it keeps it. It also covers the product's web site (section 6).

## 1. Summary

- The application sends no data to anyone; it has no code that connects to the internet.
- It creates no account and has no advertising, analytics or tracking.
- Everything it reads stays on this computer.

## 2. Data the application reads on this computer

Korvalo opens the following records read only, at the places a Mac uses for them inside your home folder (or where the environment variables starting with KORVALO_ point); it never writes to these files:

- Contacts: the names, organisations, numbers, e-mail addresses and creation dates of the cards in the contacts databases in "Library/Application Support/AddressBook".
- Call history: the number, date, duration and direction of the calls in "Library/Application Support/CallHistoryDB".
- WhatsApp and Messages: from the databases in "Library/Group Containers/group.net.whatsapp.WhatsApp.shared" and "Library/Messages/chat.db", who you wrote to, when and how many messages; the contents of messages are never read.
- Telegram: only the Telegram Desktop export you choose; people, dates and message counts are taken from each chat, and message texts are not kept.
- iPhone backups: the device name, model and date of the backups in "Library/Application Support/MobileSync/Backup" are listed; contacts and calls are read only from the backup you choose. The password of an encrypted backup is used at that moment only and never stored.

Deleting people, merging cards and backing up your contacts happen only with your confirmation.

## 3. Files kept on this computer

- Archive and summary: "arsiv.sqlite" (calls, creation dates, chat counts, your cleanup and protected lists, the duplicate groups you hid and the imported backups) and "ozet.json" (the counts of the last reading) in the folder "~/.local/share/Korvalo". They are written with permissions that only you can read.
- Backups: vCard files in the folders "Korvalo/Silinen kişiler" (the backups before a deletion or merge) and "Korvalo/Rehber yedekleri" (contacts backups) in your Documents folder.
- Settings: the language, appearance, reminder intervals and the version of these texts you accepted, in the file "~/.config/Korvalo/Korvalo.conf".
- App lock: one item named "Korvalo kilidi" in your desktop's password store (the Secret Service, for example GNOME Keyring or KWallet). The password itself is never stored; only its salted hash, the two-step verification key, digests of the recovery codes and the counters of wrong attempts.
- Temporary files: copies of the databases being read and of decrypted backup files are kept in a temporary folder only you can open and removed when the reading is done; the vCard file prepared for a restore stays in the folder "Korvalo-geri-yukleme" in the temporary folder.
- Backup reminder: when you turn notifications on, your user session's scheduler (systemd) keeps one reminder named "rehber-yedegi-hatirlatma" and a text file that only you can read.
- CSV files you export: wherever you choose to save them.

The application writes no log. When you delete these files and the item in the password store and remove the application, nothing is left behind. If you share backup or CSV files, you share the personal data in them.

## 4. Permissions

- File access: Linux has no separate "Full Disk Access" permission; Korvalo reads the records with your user account's file permissions. A source it can't read is shown on the Sources screen.
- Contacts: your contacts are changed only when you want to delete people, merge cards or restore, and only after you confirm.
- Notifications: only for backup reminders, scheduled on this computer and shown through your desktop's notification service.

You can turn the reminders off in Korvalo's settings and notifications off in your desktop's notification settings at any time.

## 5. Other people's data

Other people's names and numbers in the records stay on this computer, under your control.

## 6. Web site

The product's web site uses no cookies, advertising or tracking; its host may keep standard access logs.

## 7. The operating system's checks

Korvalo has no code that connects to the internet. When you install or update the application, your operating system's package manager may connect to its own package sources; no data that Korvalo reads is shared in that exchange.

## 8. Children

The application is not meant for people under 18.

## 9. Your rights

{maker} holds no data of the application's users. When you write to us, you can exercise the rights that the applicable data protection law gives you.

## 10. Changes

When this policy changes materially, the application shows the new text and asks you to accept it again.

## 11. Contact

You can send your questions to {maker} through the contact details published where you obtained Korvalo.
)TEXT";

} // namespace

// Gives the Turkish terms whatever language the interface runs in. Use termsText() where the text
// should follow the interface, and this one where the Turkish wording itself is wanted, as it is
// the one that prevails under section 13 of the English terms.
const QString& terms()
{
    // Filled on the first call and not at program start, so a run that never asks for the terms
    // doesn't build them. C++ guarantees that a static local is initialised once even if two
    // threads arrive together; later calls skip fill() and return the same object. The version and
    // maker are therefore fixed at their values during that first call.
    static const QString text = fill(termsTR);
    return text;
}

// The Turkish policy, independent of the interface language. Its string is separate from the one
// in terms(), so asking for one document doesn't build the other.
const QString& privacy()
{
    static const QString text = fill(privacyTR);
    // Returning a reference is sound because the static lives until the program shuts down; a
    // plain local here would leave the caller with a dangling one. Being const, the shared text
    // can't be altered by one caller for the rest.
    return text;
}

// The English counterpart of terms(), available under a Turkish interface too. The two strings are
// cached apart, so both languages can be held or compared at the same time without one call
// overwriting the other.
const QString& termsEN()
{
    static const QString text = fill(termsEnglish);
    return text;
}

// Works like the other three, and a fifth document would need the same three pieces: a template, a
// function with its own static, and a branch in a function that chooses by language. Sharing one
// static between templates would return whichever text was asked for first.
const QString& privacyEN()
{
    static const QString text = fill(privacyEnglish);
    return text;
}

// Chooses at each call and caches nothing itself, so the answer follows Lang::isTR() at that
// moment. A reference taken earlier keeps pointing to the text of the language it was chosen for.
const QString& termsText()
{
    // There are just two outcomes: Turkish when isTR() is true, English for everything else. Both
    // branches are references to const QString, so the conditional yields a reference to the
    // cached string; mixing in a branch that returns by value would create a temporary and return
    // a dangling reference.
    return Lang::isTR() ? terms() : termsEN();
}

// Makes the same choice by the same test as termsText(), so the two documents shown side by side
// come in one language. Keep the conditions alike if a third language is added.
const QString& privacyText()
{
    return Lang::isTR() ? privacy() : privacyEN();
}

} // namespace Legal
