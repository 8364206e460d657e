#include "core/lang.h"
#include "platform/contactformatter.h"
#include "platform/vcard.h"
#include "tests/common/fixtures.h"
#include "tests/common/samplecontact.h"
#include "tests/common/vcardcheck.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <utility>

namespace {

QByteArray corpusFile(const char* name)
{
    QFile f(QStringLiteral(KORVALO_SOURCE_DIR "/fuzz/corpus/vcard/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

// The logical lines of written vCard text (folds undone), without their CRLF.
QList<QByteArray> unfolded(const QByteArray& text)
{
    QList<QByteArray> lines;
    for (const QByteArray& physical : text.split('\n')) {
        QByteArray line = physical.endsWith('\r') ? physical.chopped(1) : physical;
        if (line.startsWith(' ') && !lines.isEmpty())
            lines.last() += line.mid(1);
        else if (!line.isEmpty())
            lines.append(line);
    }
    return lines;
}

QString s(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

Labeled<QString> entry(const char* label, const char* value)
{
    return {s(label), s(value), {}};
}

Contact named(const char* given, const char* family)
{
    Contact c;
    c.givenName = s(given);
    c.familyName = s(family);
    return c;
}

} // namespace

TEST(VCard, EveryPropertyRoundTripsInTheMacDialect)
{
    Contact minimal;
    minimal.organizationName = QStringLiteral("Acme");
    Contact sample = Sample::contact();
    sample.linkedIdentifiers.clear(); // a store's bookkeeping, not a vCard property
    const QByteArray text = VCard::serialize({sample, minimal});

    // CRLF line ends only, every line at most 75 octets and whole UTF-8 sequences.
    EXPECT_EQ(text.count("\r\n"), text.count('\n'));
    for (const QByteArray& line : text.split('\n')) {
        EXPECT_LE(line.size(), 76); // with its CR
        EXPECT_TRUE(QByteArrayView(line).isValidUtf8()) << line.toStdString();
    }
    const QList<QByteArray> lines = unfolded(text);
    for (const char* expected : {"BEGIN:VCARD",
                                 "VERSION:3.0",
                                 "N:Öztürk;Çağrı;İsmail;Dr.;Jr.",
                                 "FN:Dr. Çağrı İsmail Öztürk Jr.",
                                 R"(NICKNAME:Çağ 🚀\, the\; "boss")",
                                 R"(ORG:Boğaziçi Tesisat\; Şube\\Merkez;Satış)",
                                 "TITLE:Müdür Yardımcısı",
                                 "EMAIL;type=WORK;type=INTERNET;type=pref:cagri@örnek.com.tr",
                                 "item1.EMAIL;type=INTERNET:cagri.ozturk@example.com",
                                 "item1.X-ABLabel:Özel",
                                 "TEL;type=CELL;type=VOICE;type=pref:+90 532 123 45 67",
                                 "item2.TEL;type=VOICE:0212 555 00 00",
                                 "item2.X-ABLabel:Yazlık ev",
                                 "TEL;type=IPHONE;type=CELL;type=VOICE:+905321112233",
                                 R"(item3.ADR;type=pref:;;Bağdat Cd. No: 5\nDaire 3;İstanbul;İstanbul;34728;Türkiye)",
                                 "item3.X-ABLabel:Yazlık",
                                 "item3.X-APPLE-SUBLOCALITY:Caddebostan",
                                 "item3.X-APPLE-SUBADMINISTRATIVEAREA:Kadıköy",
                                 "item3.X-ABADR:tr",
                                 R"(item4.URL;type=pref:https://örnek.com.tr/çağrı?a=1\,b=2)",
                                 "item4.X-ABLabel:_$!<HomePage>!$_",
                                 "BDAY:1985-03-07",
                                 "item5.X-ABDATE;type=pref:2010-06-01",
                                 "item5.X-ABLabel:_$!<Anniversary>!$_",
                                 "item6.X-ABDATE;X-APPLE-OMIT-YEAR=1604:1604-12-31",
                                 "item6.X-ABLabel:Yılbaşı 🎄",
                                 "item7.X-ABRELATEDNAMES;type=pref:Fatma Öztürk",
                                 "item7.X-ABLabel:_$!<Mother>!$_",
                                 "X-SOCIALPROFILE;type=Twitter;x-user=cagri;x-userid=12345:https://twitter.com/cagri",
                                 "IMPP;type=WORK;type=pref;X-SERVICE-TYPE=Skype:skype:cagri.ozturk",
                                 "X-ABUID:11111111-AAAA-4000-8000-000000000001:ABPerson",
                                 "N:;;;;",
                                 "FN:Acme",
                                 "ORG:Acme"})
        EXPECT_TRUE(lines.contains(QByteArray(expected))) << expected;
    EXPECT_TRUE(std::any_of(lines.cbegin(), lines.cend(), [](const QByteArray& l) {
        return l.startsWith("NOTE:Satır 1\\nSatır 2 — ğüşiöç ĞÜŞİÖÇ 😀 \\\\ \\; \\, : \"tırnak\" ş");
    }));
    EXPECT_TRUE(lines.contains("PHOTO;ENCODING=b;TYPE=JPEG:" + Sample::photo().toBase64()));

    const QList<Contact> back = VCard::parse(text);
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0], sample);
    minimal.keys = ContactKeySets::all;
    EXPECT_EQ(back[1], minimal);
}

TEST(VCard, FoldsAtSeventyFiveOctetsWithoutSplittingCharacters)
{
    // One-, two-, three- and four-byte characters, shifted by every offset, so that a fold falls
    // on every position inside a sequence.
    for (const char* unit : {"a", "ş", "€", "😀"}) {
        for (int offset = 0; offset < 4; ++offset) {
            Contact c;
            c.note = QString(offset, QLatin1Char('x')) + s(unit).repeated(200);
            const QByteArray text = VCard::serialize({c});
            for (const QByteArray& line : text.split('\n')) {
                ASSERT_LE(line.size(), 76) << unit << offset;
                ASSERT_TRUE(QByteArrayView(line).isValidUtf8()) << unit << offset;
            }
            // Lines are cut as late as a whole character allows.
            const QList<QByteArray> physical = text.split('\n');
            const auto noteLine = std::find_if(physical.cbegin(), physical.cend(),
                                               [](const QByteArray& l) { return l.startsWith("NOTE:"); });
            ASSERT_NE(noteLine, physical.cend());
            EXPECT_GE(noteLine->size(), qsizetype(76 - qstrlen(unit))) << unit << offset;
            EXPECT_EQ(VCard::parse(text).value(0).note, c.note) << unit << offset;
        }
    }
}

TEST(VCard, ReadsTheMacsOwnExport)
{
    const QList<Contact> cards = VCard::parse(corpusFile("mac-3.0.vcf"));
    ASSERT_EQ(cards.size(), 1);
    Contact e;
    e.identifier = QStringLiteral("5A3F9C2E-1B7D-4E0A-9F21-6C8D2B4E7A10:ABPerson");
    e.givenName = s("Zeynep");
    e.middleName = s("Nur");
    e.familyName = s("Yıldız");
    e.nickname = s("Zey");
    e.organizationName = s("Ege Dişçilik");
    e.departmentName = s("Ortodonti");
    e.jobTitle = s("Diş Hekimi");
    e.emailAddresses = {entry("_$!<Home>!$_", "zeynep@example.com"), entry("Klinik", "zeynep.yildiz@klinik.example")};
    e.phoneNumbers = {entry("_$!<Mobile>!$_", "+90 532 765 43 21"), entry("iPhone", "+90 532 765 43 22"),
                      entry("_$!<WorkFAX>!$_", "0232 444 00 01"), entry("Resepsiyon", "0232 444 00 02")};
    e.postalAddresses = {
        {s("_$!<Work>!$_"),
         PostalAddress{s("Kıbrıs Şehitleri Cd. 12\nKat 2"), {}, s("İzmir"), {}, {}, s("35220"), s("Türkiye"), s("tr")},
         {}}};
    e.note = s("Randevu için önce arayın, sonra mesaj atın.\nCumartesi kapalı.");
    e.urlAddresses = {entry("_$!<HomePage>!$_", "https://egedis.example")};
    e.birthday = DateParts{std::nullopt, 9, 21};
    e.dates = {{s("_$!<Anniversary>!$_"), DateParts{2012, 5, 19}, {}}};
    e.contactRelations = {entry("_$!<Spouse>!$_", "Mert Yıldız")};
    e.socialProfiles = {{{}, SocialProfile{s("https://twitter.com/zeynepdis"), s("zeynepdis"), {}, s("twitter")}, {}}};
    e.instantMessageAddresses = {{s("_$!<Home>!$_"), InstantMessageAddress{s("zeynep.yildiz"), s("Skype")}, {}}};
    e.imageData = cards[0].imageData;
    EXPECT_TRUE(cards[0].imageData.startsWith("\xff\xd8") && cards[0].imageData.endsWith("\xff\xd9"));
    EXPECT_EQ(cards[0], e);
}

TEST(VCard, ReadsOtherAddressBooksExports)
{
    // vCard 2.1 from a phone: quoted-printable UTF-8 with soft line breaks, bare types, a photo
    // in indented base64 ending with an empty line, a second card.
    QList<Contact> cards = VCard::parse(corpusFile("android-2.1-quoted-printable.vcf"));
    ASSERT_EQ(cards.size(), 2);
    Contact e = named("Şule", "Öztürk");
    e.phoneNumbers = {entry("_$!<Mobile>!$_", "+905321234567"), entry("_$!<Home>!$_", "0216 555 44 33"),
                      entry("_$!<WorkFAX>!$_", "0216 555 44 34"), entry("", "0242 111 22 33")};
    e.emailAddresses = {entry("_$!<Home>!$_", "sule@example.com")};
    e.postalAddresses = {
        {s("_$!<Home>!$_"),
         PostalAddress{
             s("Bağdat Cad. No:12\nDaire 4"), {}, s("Kadıköy"), {}, s("İstanbul"), s("34710"), s("Türkiye"), {}},
         {}}};
    e.note = s("Uzun bir not, iki satır:\nikinci satır");
    e.birthday = DateParts{1985, 3, 7};
    e.imageData = VCard::parse(corpusFile("mac-3.0.vcf"))[0].imageData;
    EXPECT_EQ(cards[0], e);
    EXPECT_EQ(cards[1].givenName, s("Tesisat"));
    EXPECT_EQ(cards[1].organizationName, s("Boğaziçi Tesisat"));

    // vCard 2.1 in the Windows Turkish character set, named and not, the photo's lines not indented.
    cards = VCard::parse(corpusFile("nokia-2.1-windows-1254.vcf"));
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(cards[0].givenName, s("İsmail"));
    EXPECT_EQ(cards[0].familyName, s("Şahin"));
    EXPECT_EQ(cards[0].note, s("Çağrı'nın ağabeyi, Şişli"));
    EXPECT_EQ(cards[0].imageData, e.imageData);
    EXPECT_EQ(cards[0].emailAddresses, QList<Labeled<QString>>{entry("", "ismail@example.com")});

    // vCard 3.0 from a web address book: escaped colons, a year-less birthday.
    cards = VCard::parse(corpusFile("google-3.0.vcf"));
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(cards[0].urlAddresses, QList<Labeled<QString>>{entry("profile", "https://demir.example/ekip")});
    EXPECT_EQ(cards[0].birthday, (DateParts{std::nullopt, 5, 21}));
    EXPECT_EQ(cards[0].note, s("İki satırlık\nnot"));
    EXPECT_EQ(cards[0].phoneNumbers, (QList<Labeled<QString>>{entry("_$!<Mobile>!$_", "0532 987 65 43"),
                                                              entry("_$!<Work>!$_", "+90 312 555 66 77")}));

    // vCard 4.0: tel: URIs, quoted type lists, a data: photo, RELATED and ANNIVERSARY, and an
    // organisation's card with only a formatted name and a photo behind a web address.
    cards = VCard::parse(corpusFile("nextcloud-4.0.vcf"));
    ASSERT_EQ(cards.size(), 2);
    e = named("Elif", "Kaya");
    e.nickname = s("Eli");
    e.phoneNumbers = {entry("_$!<Mobile>!$_", "+90-532-111-2233"), entry("_$!<Work>!$_", "+90-212-000-1122;ext=45")};
    e.emailAddresses = {entry("_$!<Work>!$_", "elif@example.org")};
    e.postalAddresses = {
        {s("_$!<Home>!$_"), PostalAddress{s("Gül Sk. 3"), {}, s("İzmir"), {}, {}, s("35000"), s("Türkiye"), {}}, {}}};
    e.birthday = DateParts{std::nullopt, 4, 15};
    e.dates = {{s("_$!<Anniversary>!$_"), DateParts{2015, 6, 20}, {}}};
    e.contactRelations = {entry("_$!<Spouse>!$_", "Can Kaya")};
    e.instantMessageAddresses = {{{}, InstantMessageAddress{s("elif@jabber.example"), s("Jabber")}, {}}};
    e.urlAddresses = {entry("", "https://elif.example")};
    e.imageData = QByteArray::fromHex("89504e470d0a1a0a0000000d4948445200000001000000010806000000");
    EXPECT_EQ(cards[0], e);
    Contact org;
    org.organizationName = s("Kadıköy Kuaför");
    org.phoneNumbers = {entry("_$!<Work>!$_", "+902163334455")};
    EXPECT_EQ(cards[1], org);
}

TEST(VCard, CountsOnlyCompleteCards)
{
    // A card inside a card (a 2.1 AGENT) is part of the outer one; lower-case markers and CR-only
    // line ends still make cards; a card cut off before its END is not counted, so a truncated
    // backup never passes a count check.
    const QList<Contact> cards = VCard::parse(corpusFile("edge-nested-and-truncated.vcf"));
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(cards[0].givenName, s("Dış"));
    EXPECT_EQ(cards[0].phoneNumbers, QList<Labeled<QString>>{entry("", "0532 000 00 01")});
    EXPECT_EQ(cards[1].familyName, s("Satır"));
    EXPECT_EQ(cards[1].phoneNumbers, QList<Labeled<QString>>{entry("_$!<Mobile>!$_", "0532 000 00 02")});

    // What cannot be read is left out, nothing more.
    const Contact odd = VCard::parse(corpusFile("edge-parameters.vcf")).value(0);
    EXPECT_EQ(odd.givenName, s("\"Çift\""));
    EXPECT_EQ(odd.socialProfiles.value(0).value,
              (SocialProfile{s("https://x.example/u"), s("kullanıcı;adı"), s("42"), s("a,b\"c\n")}));
    EXPECT_EQ(odd.instantMessageAddresses.value(0).value, (InstantMessageAddress{s("kişi@örnek"), s("Weird: one")}));
    EXPECT_EQ(odd.phoneNumbers.value(0).value, s("   "));
    EXPECT_TRUE(odd.emailAddresses.isEmpty());
    EXPECT_FALSE(odd.birthday);
    EXPECT_TRUE(odd.dates.isEmpty());
    EXPECT_TRUE(odd.identifier.isEmpty());
    EXPECT_TRUE(odd.imageData.isEmpty());
    EXPECT_EQ(odd.postalAddresses.value(0).value.isoCountryCode, s("de"));
    EXPECT_EQ(odd.note, s("ters bölü \\ ve \\q ve sonda \\"));

    const struct {
        const char* text;
        const char* en;
        const char* tr;
    } bad[] = {
        {"", "The file holds no readable vCard.", "Dosyada okunabilir bir kartvizit yok."},
        {"not a vcard at all", "The file holds no readable vCard.", "Dosyada okunabilir bir kartvizit yok."},
        {"END:VCARD\r\n", "The file holds no readable vCard.", "Dosyada okunabilir bir kartvizit yok."},
        {"BEGIN:VCARD\r\nN:Yarım;;;;\r\n", "The file holds no readable vCard. 1 damaged card was skipped.",
         "Dosyada okunabilir bir kartvizit yok. 1 bozuk kart atlandı."},
        {"BEGIN:VCARD\r\nN:A\r\nBEGIN:VCARD\r\nN:B\r\n",
         "The file holds no readable vCard. 2 damaged cards were skipped.",
         "Dosyada okunabilir bir kartvizit yok. 2 bozuk kart atlandı."},
    };
    for (const auto& b : bad) {
        for (const bool tr : {false, true}) {
            Lang::set(tr);
            try {
                VCard::parse(QByteArray(b.text));
                ADD_FAILURE() << b.text;
            } catch (const VCardError& e) {
                EXPECT_EQ(e.description(), s(tr ? b.tr : b.en)) << b.text;
            }
        }
    }
    Lang::set(false);
}

namespace {

// The given names of the cards of `text` and the number of damaged cards, whole and in pieces.
std::pair<QStringList, qsizetype> readNames(const QByteArray& text)
{
    QStringList names;
    VCard::Reader reader([&](Contact&& c) { names.append(c.givenName); });
    reader.feed(text);
    reader.finish();
    EXPECT_EQ(VCardCheck::piecewise(text, 3).size(), names.size());
    return {names, reader.damaged()};
}

} // namespace

// A card without its END:VCARD ends at the next BEGIN:VCARD or at the end of the text and is
// counted as damaged; only a BEGIN:VCARD after AGENT opens a card inside a card.
TEST(VCard, AnUnterminatedCardEndsAtTheNextBeginAndIsCounted)
{
    // Ten cards, the fifth unterminated: nine read (not four), one damaged.
    Fixtures::Scratch scratch;
    const QString path = scratch.path("on-kart.vcf");
    Fixtures::run(QStringLiteral("vcards.py"), {path, QStringLiteral("unterminated")});
    const VCard::Cards read = VCard::read(path);
    QStringList names;
    for (const Contact& c : read.cards)
        names.append(c.givenName + QLatin1Char('=') + c.phoneNumbers.value(0).value);
    QStringList expected;
    for (int i : {1, 2, 3, 4, 6, 7, 8, 9, 10})
        expected.append(QStringLiteral("Kişi %1=0532 000 00 %2").arg(i).arg(i, 2, 10, QLatin1Char('0')));
    EXPECT_EQ(names, expected);
    EXPECT_EQ(read.damaged, 1);

    const struct {
        const char* text;
        QStringList names;
        qsizetype damaged;
    } cases[] = {
        {"BEGIN:VCARD\r\nN:;A\r\nBEGIN:VCARD\r\nN:;B\r\nEND:VCARD\r\n", {s("B")}, 1},
        {"BEGIN:VCARD\r\nN:;A\r\nEND:VCARD\r\nBEGIN:VCARD\r\nN:;B\r\n", {s("A")}, 1},
        // An agent's card on the lines after AGENT, or begun in its value.
        {"BEGIN:VCARD\r\nN:;A\r\nAGENT:\r\nBEGIN:VCARD\r\nN:;B\r\nEND:VCARD\r\nTEL:1\r\nEND:VCARD\r\n", {s("A")}, 0},
        {"BEGIN:VCARD\r\nN:;A\r\nAGENT:BEGIN:VCARD\r\nN:;B\r\nEND:VCARD\r\nEND:VCARD\r\n", {s("A")}, 0},
        // An AGENT whose card does not follow it opens none.
        {"BEGIN:VCARD\r\nN:;A\r\nAGENT:\r\nTEL:1\r\nBEGIN:VCARD\r\nN:;B\r\nEND:VCARD\r\n", {s("B")}, 1},
        // An agent's card left open, then the next card: the outer card was cut off too.
        {"BEGIN:VCARD\r\nN:;A\r\nAGENT:\r\nBEGIN:VCARD\r\nN:;B\r\nBEGIN:VCARD\r\nN:;C\r\nEND:VCARD\r\n", {s("C")}, 1},
        // Lines outside cards are no cards, whatever they hold.
        {"X;a;b;c:d\r\nEND:VCARD\r\nBEGIN:VCARD\r\nN:;A\r\nEND:VCARD\r\nN:;B\r\n", {s("A")}, 0},
    };
    for (const auto& c : cases) {
        const auto [got, damaged] = readNames(QByteArray(c.text));
        EXPECT_EQ(got, c.names) << c.text;
        EXPECT_EQ(damaged, c.damaged) << c.text;
    }
}

// A file behind a UTF-8 byte-order mark or in UTF-16 with its mark is read like any other; control
// characters of a foreign card are dropped, line breaks kept only where a text may break.
TEST(VCard, ReadsByteOrderMarksAndDropsControlCharacters)
{
    Fixtures::Scratch scratch;
    for (const char* kind : {"bom-utf8", "utf16le", "utf16be"}) {
        const QString path = scratch.path(QLatin1String(kind));
        Fixtures::run(QStringLiteral("vcards.py"), {path, QLatin1String(kind)});
        const QList<Contact> cards = VCard::read(path).cards;
        ASSERT_EQ(cards.size(), 2) << kind;
        EXPECT_EQ(cards[0].givenName, s("Ayşe")) << kind;
        EXPECT_EQ(cards[1].givenName, s("Çağrı")) << kind;
        EXPECT_EQ(cards[1].phoneNumbers.value(0).value, s("0532 444 55 66")) << kind;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        for (qsizetype step : {1, 2, 3, 5})
            EXPECT_EQ(VCardCheck::piecewise(bytes, step), cards) << kind << step;
    }

    const QString path = scratch.path("controls.vcf");
    Fixtures::run(QStringLiteral("vcards.py"), {path, QStringLiteral("controls")});
    const QList<Contact> cards = VCard::read(path).cards;
    ASSERT_EQ(cards.size(), 1);
    const Contact& c = cards[0];
    EXPECT_EQ(c.familyName, s("Yılmaz"));
    EXPECT_EQ(c.givenName, s("Ayşe"));
    EXPECT_EQ(c.phoneNumbers.value(0).value, s("0532 111 22 33"));
    EXPECT_EQ(c.note, s("Satır1\nSatır 2 son"));
    EXPECT_EQ(c.organizationName, s("Boğaziçi Tesisat"));
    EXPECT_EQ(c.emailAddresses.value(0).value, s("ayse@example.com "));

    // The writer keeps to the same rules, so what it writes of a card reads back as it was written.
    Contact stored;
    stored.givenName = s("Ay\x01şe\nNur");
    stored.note = s("bir\r\niki\x7f\tüç");
    stored.phoneNumbers = {entry("", "\x02"), {s("_$!<Mobile>!$_"), s("0532") + QChar(0) + s(" 1"), {}}};
    const Contact back = VCard::parse(VCard::serialize({stored})).value(0);
    EXPECT_EQ(back.givenName, s("Ayşe Nur"));
    EXPECT_EQ(back.note, s("bir\niki üç"));
    EXPECT_EQ(back.phoneNumbers, QList<Labeled<QString>>{entry("_$!<Mobile>!$_", "0532 1")});
    EXPECT_EQ(VCard::difference(stored, back), QByteArray());
}

// A parameter value that begins or ends with a blank (a social profile's user name, an IM
// service) is quoted, so that it reads back whole; the backup check compares every property.
TEST(VCard, ParameterValuesKeepTheirBlanks)
{
    Contact c = named("Ayşe", "Yılmaz");
    c.socialProfiles = {{{}, SocialProfile{s("https://x.example/ayse"), s("ayse "), s(" 42"), s("Twitter ")}, {}}};
    c.instantMessageAddresses = {{{}, InstantMessageAddress{s("ayse"), s(" Skype")}, {}}};
    const Contact back = VCard::parse(VCard::serialize({c})).value(0);
    EXPECT_EQ(back.socialProfiles, c.socialProfiles);
    EXPECT_EQ(back.instantMessageAddresses, c.instantMessageAddresses);
    EXPECT_EQ(VCard::difference(c, back), QByteArray());

    // A blank lost on the way is found, and named by its property.
    Contact lost = back;
    lost.socialProfiles[0].value.username = s("ayse");
    EXPECT_EQ(VCard::difference(c, lost), QByteArray("X-SOCIALPROFILE"));
    lost = back;
    lost.note = s("yeni");
    EXPECT_EQ(VCard::difference(c, lost), QByteArray("NOTE"));
}

// Hostile files end in a clear answer within memory bounded by a small multiple of their size (the
// reader runs under RLIMIT_AS): parameters are not parsed outside a card nor collected inside one,
// a line longer than any export's damages its card, a file above the size limit is refused before
// it is read, and cards whose values would take many times the file's size stop the read, while
// the many short cards of a real export are read whole.
TEST(VCard, HostileFilesStayWithinMemoryBounds)
{
    if (!Fixtures::memoryLimitsWork())
        GTEST_SKIP() << "RLIMIT_AS cannot bound a sanitizer's process";
    constexpr qint64 MB = 1 << 20;
    const struct {
        const char* kind;
        QStringList args;
        qint64 limit;                            // beyond the process's address space at the fork
        std::function<int(const QString&)> read; // 0 for the expected answer
    } cases[] = {
        // A 10 MB line of parameters in a card and another outside any card (once 1.1 GB).
        {"params",
         {QStringLiteral("--size"), QString::number(10 * MB)},
         20 * 4 * MB + 128 * MB,
         [](const QString& path) {
             const VCard::Cards read = VCard::read(path);
             return read.cards.size() == 1 && read.cards[0].givenName == s("Satır") &&
                            read.cards[0].phoneNumbers.isEmpty() && read.damaged == 0
                        ? 0
                        : 1;
         }},
        // 30 MB of cards whose every line has thirty parameters (once 70 times the file's size).
        {"params-file",
         {QStringLiteral("--size"), QString::number(30 * MB)},
         3 * 30 * MB + 128 * MB,
         [](const QString& path) {
             const VCard::Cards read = VCard::read(path);
             return read.cards.size() > 4000 && read.cards[0].phoneNumbers.size() == 100 ? 0 : 1;
         }},
        // A million tiny cards: more than their file's size can justify.
        {"tiny",
         {QStringLiteral("--count"), QStringLiteral("1000000")},
         16 * 26 * MB + 128 * MB,
         [](const QString& path) {
             try {
                 VCard::read(path);
             } catch (const VCardError& e) {
                 return e.kind == VCardError::Kind::tooMuch && e.count > 100000 ? 0 : 2;
             }
             return 1;
         }},
        // A hundred thousand short cards of a real export (6.5 MB): each costs its fixed size many
        // times over its text, and every one is read all the same.
        {"minimal",
         {QStringLiteral("--count"), QStringLiteral("100000")},
         16 * 7 * MB + 128 * MB,
         [](const QString& path) {
             const VCard::Cards read = VCard::read(path);
             return read.cards.size() == 100000 && read.cards.back().givenName == s("Kişi 100000") ? 0 : 1;
         }},
        // A 100 MB photo line: its card is damaged, the line never held whole.
        {"photo",
         {QStringLiteral("--size"), QString::number(100 * MB)},
         160 * MB,
         [](const QString& path) {
             const VCard::Counts counts = VCard::readFile(path, [](Contact&&) {});
             return counts.cards == 0 && counts.damaged == 1 ? 0 : 1;
         }},
        // A 2 GB file is refused before a byte of it is read.
        {"sparse",
         {QStringLiteral("--size"), QString::number(2048 * MB)},
         64 * MB,
         [](const QString& path) {
             try {
                 VCard::read(path);
             } catch (const VCardError& e) {
                 Lang::set(true);
                 const QString tr = e.description();
                 Lang::set(false);
                 return e.kind == VCardError::Kind::tooLarge &&
                                e.description() ==
                                    s("The file is too large for a vCard file at 2048 MB (at most 1024 MB is "
                                      "read), so nothing was read from it.") &&
                                tr == s("Dosya 2048 MB ile bir kartvizit dosyası için çok büyük (en çok 1024 MB "
                                        "okunur); dosyadan hiçbir şey okunmadı.")
                            ? 0
                            : 2;
             }
             return 1;
         }},
    };
    Fixtures::Scratch scratch;
    for (const auto& c : cases) {
        const QString path = scratch.path(QLatin1String(c.kind));
        Fixtures::run(QStringLiteral("vcards.py"), QStringList{path, QLatin1String(c.kind)} + c.args);
        EXPECT_EQ(Fixtures::underMemoryLimit(c.limit, [&] { return c.read(path); }), 0) << c.kind;
        QFile::remove(path);
    }
}

TEST(VCard, TheFuzzCorpusHoldsTheReadersRules)
{
    const QDir corpus(QStringLiteral(KORVALO_SOURCE_DIR "/fuzz/corpus/vcard"));
    const QStringList files = corpus.entryList(QDir::Files);
    ASSERT_GE(files.size(), 7);
    for (const QString& name : files) {
        QFile f(corpus.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(VCardCheck::run(f.readAll()), std::string()) << name.toStdString();
    }
    Contact sample = Sample::contact();
    sample.linkedIdentifiers.clear();
    EXPECT_EQ(VCardCheck::run(VCard::serialize({sample})), std::string());
}

TEST(VCard, ReadsTextThatComesInPieces)
{
    // Every piece size, so that a piece ends inside every kind of line end (CR | LF), fold, soft
    // line break and UTF-8 sequence.
    Contact sample = Sample::contact();
    sample.linkedIdentifiers.clear();
    const QList<QByteArray> texts{
        VCard::serialize({sample, named("İkinci", "Kart")}), corpusFile("android-2.1-quoted-printable.vcf"),
        corpusFile("nokia-2.1-windows-1254.vcf"), corpusFile("edge-nested-and-truncated.vcf")};
    for (const QByteArray& text : texts) {
        const QList<Contact> whole = VCard::parse(text);
        for (qsizetype step = 1; step <= 80; ++step)
            ASSERT_EQ(VCardCheck::piecewise(text, step), whole) << step;
    }

    // The serialised text handed out in pieces is the same text.
    QList<Contact> many;
    for (int i = 0; i < 1000; ++i)
        many.append(sample);
    QByteArray joined;
    int pieces = 0;
    VCard::serialize(many, [&](QByteArrayView piece) {
        joined.append(piece);
        ++pieces;
    });
    EXPECT_EQ(joined, VCard::serialize(many));
    EXPECT_GT(pieces, 1);
}

TEST(VCard, DecodesPhotosAsStrictBase64)
{
    // The bytes where the text is base64, with or without padding and with blanks left by
    // unfolding; nothing where it is not.
    const QByteArray photo = Sample::photo();
    for (qsizetype length : {0, 1, 2, 3, 4, 5, 100, 269})
        for (QByteArray text :
             {photo.first(length).toBase64(), photo.first(length).toBase64(QByteArray::OmitTrailingEquals),
              photo.first(length).toBase64()}) {
            if (length == 269)
                for (qsizetype at = 10; at < text.size(); at += 11)
                    text.insert(at, at % 2 ? " " : "\t");
            const QList<Contact> cards =
                VCard::parse(QByteArray("BEGIN:VCARD\r\nPHOTO;ENCODING=b;TYPE=JPEG:" + text + "\r\nEND:VCARD\r\n"));
            EXPECT_EQ(cards.value(0).imageData, photo.first(length)) << text.toStdString();
        }
    for (const char* bad : {"A", "AB=C", "ABC==", "AB===", "AB*D", "=ABC", "ABCD=", "AB=D"}) {
        const QList<Contact> cards = VCard::parse(
            QByteArray("BEGIN:VCARD\r\nPHOTO;ENCODING=b;TYPE=JPEG:" + QByteArray(bad) + "\r\nEND:VCARD\r\n"));
        EXPECT_TRUE(cards.value(0).imageData.isEmpty()) << bad;
    }
}

TEST(ContactFormatter, FullNameAndMailingAddress)
{
    Contact c;
    EXPECT_FALSE(ContactFormatter::fullName(c));
    c.organizationName = s("Acme");
    EXPECT_FALSE(ContactFormatter::fullName(c));
    c.familyName = s("Öztürk");
    EXPECT_EQ(ContactFormatter::fullName(c), s("Öztürk"));
    c = Sample::contact();
    EXPECT_EQ(ContactFormatter::fullName(c), s("Dr. Çağrı İsmail Öztürk Jr."));

    const PostalAddress tr{s("Bağdat Cd. No: 5\nDaire 3"),
                           s("Caddebostan"),
                           s("İstanbul"),
                           s("Kadıköy"),
                           s("İstanbul"),
                           s("34728"),
                           s("Türkiye"),
                           s("tr")};
    EXPECT_EQ(ContactFormatter::mailingAddress(tr),
              s("Bağdat Cd. No: 5\nDaire 3\nCaddebostan\nKadıköy\n34728 İstanbul\nTürkiye"));
    const PostalAddress us{s("1 Infinite Loop"), {}, s("Cupertino"), {}, s("CA"), s("95014"), s("USA"), s("us")};
    EXPECT_EQ(ContactFormatter::mailingAddress(us), s("1 Infinite Loop\nCupertino CA 95014\nUSA"));
    EXPECT_EQ(ContactFormatter::mailingAddress({}), QString());
}
