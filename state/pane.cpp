/*
 * Turns a pane into its raw text, title, symbol and hint, and raw text back into a pane. Each of
 * the four mappings is a switch over the enum without a default, so a compiler that warns about
 * unhandled enumerators points at the switches a new pane still needs. Reading back goes through
 * allCases and rawValue, so those two must cover a pane before its text can be recognised. Titles
 * and hints pass a Turkish and an English text to L.
 */
#include "state/pane.h"

#include "core/lang.h"
#include "core/prefs.h"
#include "core/rawvalue.h"

// Keep this in the order of the enum. A missing entry does not compile, since Pane has no default
// constructor, but a repeated or misplaced one does. The size comes from `about`, so a new pane
// belongs before `about` in the enum, or the count leaves it out.
const std::array<Pane, Pane::count> Pane::allCases = {
    Pane::all,     Pane::recent,  Pane::frequent,   Pane::added,    Pane::candidates,
    Pane::never,   Pane::silent,  Pane::duplicates, Pane::cleanup,  Pane::protectedPane,
    Pane::unknown, Pane::sources, Pane::backups,    Pane::settings, Pane::about};

// There is no second table of texts to keep in step: the search runs over allCases. "protected"
// gives protectedPane, while the enumerator's own spelling gives nullopt.
std::optional<Pane> Pane::fromRaw(const QString& raw)
{
    return fromRawValue(allCases, raw);
}

// These texts are identifiers, not wording: they skip L and so stay the same in both languages. If
// one is changed, text written with the old spelling no longer reads back as a pane.
QString Pane::rawValue() const
{
    switch (value) {
    case all: return QStringLiteral("all");
    case recent: return QStringLiteral("recent");
    case frequent: return QStringLiteral("frequent");
    case added: return QStringLiteral("added");
    case candidates: return QStringLiteral("candidates");
    case never: return QStringLiteral("never");
    case silent: return QStringLiteral("silent");
    case duplicates: return QStringLiteral("duplicates");
    case cleanup: return QStringLiteral("cleanup");
    case protectedPane: return QStringLiteral("protected");
    case unknown: return QStringLiteral("unknown");
    case sources: return QStringLiteral("sources");
    case backups: return QStringLiteral("backups");
    case settings: return QStringLiteral("settings");
    case about: return QStringLiteral("about");
    }
    // Reached only by a value outside the enum, which a cast could make; the result is then a null
    // string.
    return {};
}

// Some titles name a span that PeopleIndex applies as a number: 30 days is 2592000 seconds there
// and a year is 31536000. Change a span and its title together.
QString Pane::title() const
{
    switch (value) {
    case all: return L("Tüm kişiler", "All contacts");
    case recent: return L("Son 30 gün", "Last 30 days");
    case frequent: return L("Sık görüşülenler", "Frequent contacts");
    case added: return L("Yeni eklenenler", "Recently added");
    case candidates: return L("Temizlik adayları", "Cleanup candidates");
    case never: return L("Hiç iletişim yok", "Never contacted");
    case silent: return L("1 yıldan uzun sessiz", "Silent for over a year");
    case duplicates: return L("Çift kayıtlar", "Duplicates");
    case cleanup: return L("Temizlik listem", "My cleanup list");
    case protectedPane: return L("Korunanlar", "Protected");
    case unknown: return L("Rehberde olmayanlar", "Not in Contacts");
    case sources: return L("Kaynaklar", "Sources");
    case backups: return L("Rehber yedeği", "Contacts backup");
    case settings: return L("Ayarlar", "Settings");
    case about: return L("Hakkında", "About");
    }
    return {};
}

Symbol Pane::icon() const
{
    switch (value) {
    case all: return Symbol::person2Fill;
    case recent: return Symbol::clockFill;
    case frequent: return Symbol::starFill;
    case added: return Symbol::personCropCircleBadgePlus;
    case candidates: return Symbol::sparkles;
    case never: return Symbol::moonZzzFill;
    case silent: return Symbol::hourglass;
    case duplicates: return Symbol::arrowTriangleMerge;
    case cleanup: return Symbol::trashFill;
    case protectedPane: return Symbol::lockShieldFill;
    case unknown: return Symbol::questionmarkCircleFill;
    case sources: return Symbol::externaldriveFill;
    case backups: return Symbol::arrowDownDocFill;
    case settings: return Symbol::gearshapeFill;
    case about: return Symbol::infoCircleFill;
    }
    return {};
}

namespace {

// Stands apart from the switch because its sentence is put together around a number. English needs
// a singular, so 1 gives "for a year" and 3 gives "for 3 years"; the Turkish sentence keeps the
// number in both cases, with the noun unchanged.
QString candidatesHint()
{
    const int n = Prefs::read(Prefs::candidateYears);
    const QString years = QString::number(n);
    return L(
        QStringLiteral("Rehberde olup ") + years +
            QStringLiteral(" yıldır hiçbir kanaldan iletişim kurmadığın ya da hiç iletişim kaydı olmayan kişiler."),
        QStringLiteral("Contacts you haven't been in touch with on any channel for ") +
            (n == 1 ? QStringLiteral("a year") : years + QStringLiteral(" years")) +
            QStringLiteral(", or who have no contact history at all."));
}

} // namespace

// An empty result means that the pane has nothing to explain, so a caller can test for it before
// making room for the text.
QString Pane::hint() const
{
    switch (value) {
    case all:
    case recent:
    case sources:
    case backups:
    case settings:
    case about: return {};
    case frequent:
        return L("Bu yıl ve geçen yıl toplam 20'den fazla arama ya da mesaj.",
                 "More than 20 calls or messages in total this year and last year.");
    case added:
        // The 90 days are the 7776000 seconds of PeopleIndex. People without an exact date never
        // get the hasAdded flag there, which is what the second sentence tells the user.
        return L("Son 90 günde rehbere eklediğin kişiler. Yalnızca eklenme günü kesin bilinenler sayılır.",
                 "Contacts you added in the last 90 days. Only those whose exact date is known are counted.");
    case candidates: return candidatesHint();
    case never:
        return L("Arama, WhatsApp ve Mesajlar kayıtlarında hiç görünmeyen kişiler.",
                 "Contacts who never appear in your call, WhatsApp or Messages records.");
    case silent:
        return L("Son iletişimin 1 yıldan eski olduğu kişiler.",
                 "Contacts whose last contact was more than a year ago.");
    case duplicates:
        return L("Aynı adı ya da aynı numarayı taşıyan rehber kartları. Birleştirince bilgiler seçtiğin kartta "
                 "toplanır; diğer kartlar yedeği alınarak silinir.",
                 "Contact cards that share a name or a number. When you merge, the details are gathered on the "
                 "card you choose; the other cards are backed up and deleted.");
    case cleanup:
        return L("Rehberden çıkarmayı düşündüğün kişiler. Silmeden önce onayın istenir ve kişilerin yedeği alınır.",
                 "Contacts you're thinking of removing. You're asked to confirm before anything is deleted, and a "
                 "backup is made first.");
    case protectedPane:
        // The index keeps the part about suggestions: PeopleIndex masks protected people out of
        // the candidates, the never contacted and the silent, in its counts and in its member
        // lists alike.
        return L("Asla silinmemesini istediğin kişiler. Temizlik önerilerinde görünmezler, temizlik listesine "
                 "eklenemezler ve bu uygulama onları rehberden silmez.",
                 "Contacts you never want deleted. They don't show up in cleanup suggestions, can't be added to "
                 "the cleanup list, and this app won't delete them from Contacts.");
    case unknown:
        return L("Rehberinde kayıtlı olmayan ama arama ya da yazışma geçmişinde görünen numaralar.",
                 "Numbers that aren't saved in your Contacts but show up in your call or message history.");
    }
    return {};
}
