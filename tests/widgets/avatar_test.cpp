/*
 * Pins what a badge derives from a name: its initials and its colour. Both are plain functions of
 * their arguments, so tables of names and expected results suffice, with no widget or painting.
 */
#include "engine/records/records.h"
#include "widgets/avatar.h"

#include <gtest/gtest.h>

TEST(Avatar, Initials)
{
    // First and last word count, so "zeynep ada kaya" gives "ZK". Words of digits drop out, a tab
    // does not part words, and a combining accent stays with its letter.
    const std::pair<const char*, const char*> cases[] = {
        {"Ayşe Yılmaz", "AY"},     {"ismail", "I"},
        {"zeynep ada kaya", "ZK"}, {"  Ali  ", "A"},
        {"Ali\tVeli", "A"},        {"+90 555 Deniz", "D"},
        {"123 456", ""},           {"", ""},
        {"Çağrı Öztürk", "ÇÖ"},    {"e\u0301mile zola", "E\u0301Z"},
    };
    for (const auto& [name, initials] : cases)
        EXPECT_EQ(Avatar::initials(QString::fromUtf8(name)), QString::fromUtf8(initials)) << name;
}

TEST(Avatar, TheNoNamePlaceholderHasNoInitials)
{
    // "(no name)" gave the badge an "N" in English, while "(adsız)" gave none.
    EXPECT_EQ(Avatar::initials(PhoneEntry::unnamed()), QString()) << PhoneEntry::unnamed().toStdString();
}

TEST(Avatar, ColourFromTheName)
{
    // Case matters: "Ali" is orange, "ali" teal.
    const std::pair<const char*, NamedColor> cases[] = {
        {"A", NamedColor::indigo}, {"B", NamedColor::purple},     {"Ali", NamedColor::orange},
        {"ali", NamedColor::teal}, {"Mehmet", NamedColor::brown}, {"Zeynep Kaya", NamedColor::cyan},
    };
    for (const auto& [name, color] : cases)
        EXPECT_EQ(Avatar::color(QString::fromUtf8(name), true), color) << name;
    // With false, the name that gave orange above gives gray.
    EXPECT_EQ(Avatar::color(QStringLiteral("Ali"), false), NamedColor::gray);
}
