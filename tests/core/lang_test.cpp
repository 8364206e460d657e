/*
 * Checks how the interface language is chosen and applied, and how phone numbers, mail addresses
 * and names are reduced to forms that can be compared. The choice is tested by handing all its
 * inputs to one call, the stored preference by writing a setting and reading it back. The
 * formatting checks depend on order: Lang::set switches a language shared by the whole process,
 * and the calls after it follow that switch. The key and lower-casing tests run on tables and
 * pairs of spellings, where different ways of writing one thing must meet in one result.
 */
#include "core/lang.h"
#include "core/phonekey.h"
#include "core/text.h"
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

TEST(Lang, DecisionOrder)
{
    // An unset variable is nullopt, kept apart from one that is set but empty. A true tr means
    // Turkish is expected.
    struct Case {
        std::optional<QString> env;
        QString pref;
        bool system;
        bool tr;
    };
    // Each row sets the inputs against each other, so the result shows which one decided. With "
    // tr", "en" and a Turkish system the answer is English: the variable is ignored and the
    // preference comes before the system. The last row shows that the preference, unlike the
    // variable, is not lower-cased: "TR" falls through to the system's false.
    const Case cases[] = {
        {QStringLiteral("EN"), QStringLiteral("tr"), true, false}, // variable wins, lower-cased
        {QStringLiteral("Tr"), QStringLiteral("en"), false, true},
        {QStringLiteral(" tr"), QStringLiteral("en"), true, false}, // not trimmed: ignored
        {QStringLiteral("de"), QStringLiteral("en"), true, false},
        {QStringLiteral(""), QString(), true, true}, // empty variable: the system decides
        {std::nullopt, QString(), false, false},
        {std::nullopt, QStringLiteral("tr"), false, true},
        {std::nullopt, QStringLiteral("xx"), true, true}, // not a choice: the system decides
        {std::nullopt, QStringLiteral("TR"), false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Lang::decide(c.env, c.pref, c.system), c.tr)
            << c.env.value_or(QStringLiteral("<unset>")).toStdString() << " / " << c.pref.toStdString();
}

TEST(Lang, StoredPreferenceIsExact)
{
    // Whatever is not exactly "tr" or "en" reads back as empty, so "TR" counts as no preference
    // instead of being corrected.
    const std::pair<const char*, const char*> cases[] = {{"tr", "tr"}, {"en", "en"}, {"TR", ""}, {"de", ""}, {"", ""}};
    for (const auto& [stored, expected] : cases) {
        Fixtures::storeSetting(Prefs::language, QString::fromUtf8(stored));
        EXPECT_EQ(Lang::preference(), QString::fromUtf8(expected)) << stored;
    }
    Fixtures::storeSetting(Prefs::language, {});
    EXPECT_EQ(Lang::preference(), QString());
}

TEST(Lang, NumbersAndCountsInBothLanguages)
{
    Lang::set(false);
    EXPECT_EQ(L("evet", "yes"), QStringLiteral("yes"));
    // Only exactly 1 takes the singular; 0 and -1 take the plural.
    EXPECT_EQ(enCount(1, QStringLiteral("call"), QStringLiteral("calls")), QStringLiteral("1 call"));
    EXPECT_EQ(enCount(0, QStringLiteral("call"), QStringLiteral("calls")), QStringLiteral("0 calls"));
    EXPECT_EQ(enCount(-1, QStringLiteral("call"), QStringLiteral("calls")), QStringLiteral("-1 calls"));
    EXPECT_EQ(enCount(1200, QStringLiteral("call"), QStringLiteral("calls")), QStringLiteral("1,200 calls"));
    EXPECT_EQ(Lang::num(1200000), QStringLiteral("1,200,000"));
    EXPECT_EQ(Lang::locale().name(), QStringLiteral("en_US"));
    // The Turkish pattern comes first and the English one second; the current language picks
    // between them.
    EXPECT_EQ(Lang::dateFormatter(QStringLiteral("d MMMM yyyy"), QStringLiteral("MMMM d, yyyy"))
                  .format(QDateTime(QDate(2024, 3, 5), QTime(12, 0))),
              QStringLiteral("March 5, 2024"));
    // The morning and afternoon marks are written as English writes them; a quoted "a" stays.
    EXPECT_EQ(Lang::dateFormatter(QString(), QStringLiteral("MMMM d, yyyy 'at' h:mm a"))
                  .format(QDateTime(QDate(2024, 3, 5), QTime(7, 34))),
              QStringLiteral("March 5, 2024 at 7:34 AM"));
    EXPECT_EQ(
        Lang::dateFormatter(QString(), QStringLiteral("h:mm a")).format(QDateTime(QDate(2024, 3, 5), QTime(19, 5))),
        QStringLiteral("7:05 PM"));

    // The same calls now answer in Turkish, with no other setup between.
    Lang::set(true);
    EXPECT_EQ(L("evet", "yes"), QStringLiteral("evet"));
    EXPECT_EQ(Lang::num(1200), QStringLiteral("1.200"));
    EXPECT_EQ(Lang::num(1200000), QStringLiteral("1.200.000"));
    EXPECT_EQ(Lang::num(0), QStringLiteral("0"));
    EXPECT_EQ(Lang::num(-5), QStringLiteral("-5"));
    EXPECT_EQ(Lang::dateFormatter(QStringLiteral("d MMMM yyyy"), QStringLiteral("MMMM d, yyyy"))
                  .format(QDateTime(QDate(2024, 3, 5), QTime(12, 0))),
              QStringLiteral("5 Mart 2024"));
}

TEST(PhoneKey, Table)
{
    // Numbers longer than ten digits keep their last ten: +90 (532) 123-45-67 has twelve, and
    // dropping the leading 90 leaves 5321234567. An extension or a second number after a separator
    // is cut off first, but a separator before any digit cuts nothing. Text with an @ is kept
    // whole, comma included, then trimmed, lower-cased and prefixed.
    const std::pair<const char*, const char*> cases[] = {
        {"+90 (532) 123-45-67", "5321234567"},
        {"0532 123 45 67", "5321234567"},
        {"90 532 123 45 67", "5321234567"},
        {"0090 532 123 45 67", "5321234567"},
        {"009005321234567", "5321234567"},
        {"5321234567", "5321234567"},
        {"+1 (415) 555-1234", "4155551234"},
        {"+44 20 7946 0958", "2079460958"},
        {"112", "112"},
        {"0532 123 4567 x 12", "5321234567"},
        {"0532 123 4567#12", "5321234567"},
        {"0532 123 4567, 0533 765 4321", "5321234567"},
        {"555 1234 ext. 22", "5551234"},
        {";0532 123 4567", "5321234567"},
        {"\n 0532 123 45 67 \t", "5321234567"},
        {"٠٥٣٢", ""}, // digits of other scripts are dropped
        {"", ""},
        {"   ", ""},
        {"-", ""},
        {",,,", ""},
        {"no digits", ""},
        {" Ali.Veli@Example.COM ", "mail:ali.veli@example.com"},
        {"a b, c@x.org", "mail:a b, c@x.org"},
        {"ŞEYMA@örnek.com", "mail:şeyma@örnek.com"},
    };
    for (const auto& [in, out] : cases) {
        const QString key = QString::fromUtf8(out);
        EXPECT_EQ(PhoneKey::make(QString::fromUtf8(in)), key) << in;
        // The number's key as a value: the same digits, leading zeros kept apart by their count.
        const std::optional<PhoneKey::NumberKey> expected =
            PhoneKey::isMail(key) ? std::nullopt
                                  : std::optional(PhoneKey::NumberKey{key.toULongLong(), int(key.size())});
        // Text without digits still has a value, zero with a count of zero; only mail gives
        // nullopt.
        EXPECT_EQ(PhoneKey::numberKey(QString::fromUtf8(in)), expected) << in;
    }
    // Both read as the number 5321234; only the digit counts, 8 and 7, tell them apart.
    EXPECT_NE(PhoneKey::numberKey(u"0532 1234"), PhoneKey::numberKey(u"532 1234"));
}

TEST(Text, IdentityLowerCasingIsFullUnicode)
{
    EXPECT_EQ(Text::lowerIdentity(QStringLiteral("ŞEYMA")), Text::lowerIdentity(QStringLiteral("Şeyma")));
    EXPECT_EQ(Text::lowerIdentity(QStringLiteral("ÇAĞLAR ÖZGÜR")), QStringLiteral("çağlar özgür"));
    // Independent of the process locale, and the dotted and dotless i are one letter, so the
    // same Turkish name typed in capitals or not is one identity.
    EXPECT_EQ(Text::lowerIdentity(QStringLiteral("AYŞE YILMAZ")), Text::lowerIdentity(QStringLiteral("Ayşe Yılmaz")));
    EXPECT_EQ(Text::lowerIdentity(QStringLiteral("İSMAİL")), Text::lowerIdentity(QStringLiteral("İsmail")));
    // Full Unicode lower-casing turns İ into i followed by a combining dot; the identity must hold
    // the plain i alone.
    EXPECT_EQ(Text::lowerIdentity(QStringLiteral("İsmail")), QStringLiteral("ismail"));
    // Turkish casing rules would give a dotless ı here.
    EXPECT_EQ(Text::lowerIdentity(QStringLiteral("IRMAK")), QStringLiteral("irmak"));
    EXPECT_EQ(Text::lowerIdentity(QStringLiteral("ΑΘΗΝΑ İSTANBUL Ǆ")), QStringLiteral("αθηνα istanbul ǆ"));
    // Latin letters map one by one, exactly as inside a text of any other script.
    for (char16_t c = 0; c < 0x180; ++c) {
        // The range ends at U+017F and includes both İ and ı. A letter that came out differently
        // beside a Cyrillic one would give the same name two identities.
        const QString alone = Text::lowerIdentity(QString(QChar(c)));
        EXPECT_EQ(Text::lowerIdentity(QString(QChar(c)) + QStringLiteral("Ж")), alone + QStringLiteral("ж")) << int(c);
    }
}
