/*
 * Checks the legal texts in both languages and the line parser that turns them into blocks for the
 * viewer. The shape test reads each text twice: as raw lines for its fixed opening, and through
 * LegalViewer::blocks for its numbered headings, so it fails if a text and the parser disagree
 * about what a heading is. Other tests search the wording for places on another platform and check
 * which text the language set through Lang::set selects. The last test pins the parser's line
 * rules on short inputs, apart from the real texts.
 */
#include "core/lang.h"
#include "screens/legal.h"
#include "screens/legalviewer.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace {

using Kind = LegalViewer::Block::Kind;

// The text is held by reference, so each table entry relies on the Legal function returning an
// object that outlives the table.
struct Document {
    const char* name;
    const QString& text;
    QString title;
    QString versionLine;
    int sections;
};

// Returns the section headings in order and without their "## " mark. The "# " line is a title
// block, so it is left out and index 0 is section 1.
QStringList headings(const QString& text)
{
    QStringList out;
    for (const auto& b : LegalViewer::blocks(text))
        if (b.kind == Kind::heading)
            out << b.text;
    return out;
}

} // namespace

TEST(Legal, FourTextsFollowTheShape)
{
    // Stops the test at once on another version, because the version lines below spell out the
    // number and have to change with it.
    ASSERT_EQ(Legal::version, QStringLiteral("1.1"));
    const QString tr = QStringLiteral("Sürüm 1.1 · Yürürlük tarihi: ");
    const QString en = QStringLiteral("Version 1.1 · Effective date: ");
    const Document docs[] = {
        {"terms", Legal::terms(), QStringLiteral("Kullanım Şartları"), tr, 14},
        {"termsEN", Legal::termsEN(), QStringLiteral("Terms of Use"), en, 14},
        {"privacy", Legal::privacy(), QStringLiteral("Gizlilik Politikası"), tr, 11},
        {"privacyEN", Legal::privacyEN(), QStringLiteral("Privacy Policy"), en, 11},
    };
    for (const Document& d : docs) {
        SCOPED_TRACE(d.name);
        const QStringList lines = d.text.split(QLatin1Char('\n'));
        // Lines up to index 4 are read below, so a shorter text must end the test here instead of
        // being indexed past its end.
        ASSERT_GT(lines.size(), 4);
        EXPECT_EQ(lines[0], QStringLiteral("# ") + d.title);
        EXPECT_TRUE(lines[1].isEmpty());
        EXPECT_TRUE(lines[2].startsWith(d.versionLine)) << lines[2].toStdString();
        EXPECT_TRUE(lines[3].isEmpty());
        EXPECT_TRUE(lines[4].contains(QStringLiteral("Korvalo")) && lines[4].contains(QStringLiteral("Vantrell")));

        const QStringList h = headings(d.text);
        ASSERT_EQ(h.size(), d.sections);
        // Sections count from 1 without gaps: h[0] starts with "1. " and h[13] of the terms with
        // "14. ". The dot and space keep "1" from matching "10. ".
        for (int i = 0; i < h.size(); ++i)
            EXPECT_TRUE(h[i].startsWith(QString::number(i + 1) + QStringLiteral(". "))) << h[i].toStdString();

        // Only the viewer's own markup: no deeper headings, no nested lists, no inline markup.
        for (const QString& line : lines) {
            // The parser has no block for these marks: it keeps "###", an indented dash and "**"
            // as literal characters of a paragraph.
            EXPECT_FALSE(line.startsWith(QLatin1String("###"))) << line.toStdString();
            EXPECT_FALSE(line.startsWith(QLatin1String("  -"))) << line.toStdString();
            EXPECT_FALSE(line.contains(QLatin1String("**"))) << line.toStdString();
            EXPECT_FALSE(line.contains(QLatin1Char('{'))) << line.toStdString();
        }
    }
    // The introductions name the maker; no text makes up an address to write to or visit.
    for (const QString* text : {&Legal::terms(), &Legal::privacy(), &Legal::termsEN(), &Legal::privacyEN()}) {
        // Index 4 is the introduction, after the title, a blank line, the version line and another
        // blank line.
        EXPECT_TRUE(text->split(QLatin1Char('\n'))[4].contains(Legal::maker));
        EXPECT_FALSE(text->contains(QLatin1Char('@')));
        EXPECT_FALSE(text->contains(QLatin1String("http")));
        EXPECT_FALSE(text->contains(QLatin1String("www.")));
    }
    // The merge sheet names sections 3 and 4 of the terms.
    EXPECT_EQ(headings(Legal::terms())[2], QStringLiteral("3. Bilgilerin doğruluğu"));
    EXPECT_EQ(headings(Legal::terms())[3], QStringLiteral("4. Silme, yedekler ve sorumluluk"));
    EXPECT_EQ(headings(Legal::termsEN())[2], QStringLiteral("3. Accuracy of the information"));
    EXPECT_EQ(headings(Legal::termsEN())[3], QStringLiteral("4. Deletion, backups and responsibility"));
    // Only the English text says it is a translation.
    EXPECT_TRUE(Legal::termsEN().contains(QStringLiteral("Turkish text prevails")));
}

TEST(Legal, TextsSpeakOfThisComputerNotOfMacPlaces)
{
    // Matching is case-sensitive and finds parts of words, so "notari" covers its longer forms
    // too.
    const QRegularExpression macPlaces(
        QStringLiteral("System Settings|Sistem Ayarları|Finder|Keychain|Anahtar Zinciri|this Mac|bu Mac|on the Mac|"
                       "Mac'te|Mac'teki|notari"));
    for (const QString* text : {&Legal::terms(), &Legal::termsEN(), &Legal::privacy(), &Legal::privacyEN()})
        EXPECT_FALSE(macPlaces.match(*text).hasMatch()) << macPlaces.match(*text).captured().toStdString();
    // The privacy policy names where this build keeps its files.
    for (const QString* text : {&Legal::privacy(), &Legal::privacyEN()}) {
        EXPECT_TRUE(text->contains(QStringLiteral("~/.local/share/Korvalo")));
        EXPECT_TRUE(text->contains(QStringLiteral("~/.config/Korvalo/Korvalo.conf")));
        EXPECT_TRUE(text->contains(QStringLiteral("Secret Service")));
        // This name is expected untranslated in the English policy as well.
        EXPECT_TRUE(text->contains(QStringLiteral("Korvalo kilidi")));
    }
}

TEST(Legal, TextInTheInterfaceLanguage)
{
    Lang::set(true);
    // Comparing addresses shows that the very same object is handed out, not merely an equal text.
    EXPECT_EQ(&Legal::termsText(), &Legal::terms());
    EXPECT_EQ(&Legal::privacyText(), &Legal::privacy());
    Lang::set(false);
    EXPECT_EQ(&Legal::termsText(), &Legal::termsEN());
    EXPECT_EQ(&Legal::privacyText(), &Legal::privacyEN());
}

TEST(LegalViewer, LineRules)
{
    using B = LegalViewer::Block;
    struct Case {
        const char* text;
        QList<B> blocks;
    };
    // A mark counts only at the start of the line and with its space, so "- item" is a bullet and
    // "-item" a paragraph. Blank lines separate blocks without making any, however many there are,
    // and an empty text gives an empty list.
    const Case cases[] = {
        {"# Title", {{Kind::title, QStringLiteral("Title")}}},
        {"## 1. Heading", {{Kind::heading, QStringLiteral("1. Heading")}}},
        {"- item", {{Kind::bullet, QStringLiteral("item")}}},
        {"-item", {{Kind::paragraph, QStringLiteral("-item")}}},
        {"  - indented", {{Kind::paragraph, QStringLiteral("  - indented")}}},
        {"### deeper", {{Kind::paragraph, QStringLiteral("### deeper")}}},
        {"#word", {{Kind::paragraph, QStringLiteral("#word")}}},
        {"a\n\n\n\nb", {{Kind::paragraph, QStringLiteral("a")}, {Kind::paragraph, QStringLiteral("b")}}},
        {"**bold** [link](x)", {{Kind::paragraph, QStringLiteral("**bold** [link](x)")}}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LegalViewer::blocks(QString::fromUtf8(c.text)), c.blocks) << c.text;
}
