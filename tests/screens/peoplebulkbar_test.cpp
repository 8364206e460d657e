// The people screen's bulk bar on its own: what it offers for the listed people and a selection,
// whatever the screen around it looks like.
#include "screens/peoplebulkbar.h"

#include "core/lang.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QStringList>

namespace {

QSet<QString> ids(std::initializer_list<const char*> names)
{
    QSet<QString> out;
    for (const char* n : names)
        out.insert(QString::fromUtf8(n));
    return out;
}

// What the bar shows, left to right: the select-all button, the count, then each button offered
// (one that is offered but cannot act marked "(off)").
QString shown(const PeopleBulkBar& bar)
{
    QStringList out{bar.selectAllButton()->text(), bar.count()->text()};
    for (QAbstractButton* b : {bar.protectButton(), bar.cleanupButton(), bar.clearButton()})
        if (b->isVisibleTo(&bar))
            out << b->text() + (b->isEnabled() ? QString() : QStringLiteral(" (off)"));
    return out.join(QStringLiteral(" | "));
}

QString joined(const QSet<QString>& set)
{
    QStringList out(set.cbegin(), set.cend());
    out.sort();
    return out.join(QLatin1Char(' '));
}

// What each button offered and able to act says when clicked: the bar decides once, as it
// labelled the buttons, whom the click is for and whether it turns the mark on or off.
QString said(PeopleBulkBar& bar)
{
    QStringList out;
    QObject::connect(&bar, &PeopleBulkBar::selectAllClicked, &bar,
                     [&](const QSet<QString>& ids) { out << QStringLiteral("select [") + joined(ids) + u']'; });
    QObject::connect(&bar, &PeopleBulkBar::protectClicked, &bar, [&](const QSet<QString>& ids, bool on) {
        out << (on ? QStringLiteral("protect [") : QStringLiteral("unprotect [")) + joined(ids) + u']';
    });
    QObject::connect(&bar, &PeopleBulkBar::cleanupClicked, &bar, [&](const QSet<QString>& ids, bool on) {
        out << (on ? QStringLiteral("mark [") : QStringLiteral("unmark [")) + joined(ids) + u']';
    });
    for (QAbstractButton* b : {bar.selectAllButton(), bar.protectButton(), bar.cleanupButton()})
        if (b->isVisibleTo(&bar) && b->isEnabled())
            b->click();
    QObject::disconnect(&bar, nullptr, &bar, nullptr);
    return out.join(QStringLiteral(" | "));
}

} // namespace

TEST(PeopleBulkBar, OffersWhatTheSelectionAllows)
{
    Lang::set(false);
    struct Case {
        const char* name;
        QSet<QString> selection;
        QSet<QString> cleanup;
        QSet<QString> protectedIDs;
        Pane pane;
        const char* shows;
        const char* says;
    };
    const QSet<QString> listed = ids({"a", "b", "c"});
    const Case cases[] = {
        {"nothing selected", {}, {}, {}, Pane::all, "Select all | 3 contacts", "select [a b c]"},
        // A selected person the filters hide counts for nothing here.
        {"one of three, one hidden",
         ids({"a", "x"}),
         {},
         {},
         Pane::all,
         "Select all | 1 of 3 selected | Protect | Add to cleanup list | Clear selection",
         "select [a b c] | protect [a] | mark [a]"},
        {"all, all on the list",
         listed,
         listed,
         {},
         Pane::cleanup,
         "Deselect all | 3 of 3 selected | Protect | Remove from cleanup list",
         "select [] | protect [a b c] | unmark [a b c]"},
        {"a protected person alone cannot be added",
         ids({"b"}),
         {},
         ids({"b"}),
         Pane::all,
         "Select all | 1 of 3 selected | Remove protection | Add to cleanup list (off) | Clear selection",
         "select [a b c] | unprotect [b]"},
        {"no protection outside Contacts",
         ids({"a"}),
         {},
         {},
         Pane::unknown,
         "Select all | 1 of 3 selected | Add to cleanup list | Clear selection",
         "select [a b c] | mark [a]"},
        {"the protected pane adds nothing to the list",
         ids({"a"}),
         {},
         ids({"a"}),
         Pane::protectedPane,
         "Select all | 1 of 3 selected | Remove protection | Clear selection",
         "select [a b c] | unprotect [a]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PeopleBulkBar bar;
        LoadResult result;
        result.cleanup = c.cleanup;
        result.protectedIDs = c.protectedIDs;
        bar.refresh(listed, c.selection, result, c.pane);
        EXPECT_EQ(shown(bar), QString::fromUtf8(c.shows));
        EXPECT_EQ(said(bar), QString::fromUtf8(c.says));
    }
}

// The select-all toggle is heard as a check box, checked while everyone listed is selected; a
// click only asks the screen, whose answer comes back through refresh.
TEST(PeopleBulkBar, SelectAllIsACheckBoxCheckedWhileEveryoneIsSelected)
{
    Lang::set(false);
    const QSet<QString> listed = ids({"a", "b"});
    for (const bool all : {false, true}) {
        SCOPED_TRACE(all ? "all selected" : "one selected");
        PeopleBulkBar bar;
        int asked = 0;
        QObject::connect(&bar, &PeopleBulkBar::selectAllClicked, [&] { ++asked; });
        bar.refresh(listed, all ? listed : ids({"a"}), LoadResult{}, Pane::all);
        QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(bar.selectAllButton());
        EXPECT_EQ(heard->role(), QAccessible::CheckBox);
        EXPECT_TRUE(heard->state().checkable);
        EXPECT_EQ(heard->state().checked, all);
        EXPECT_EQ(heard->text(QAccessible::Name), all ? QStringLiteral("Deselect all") : QStringLiteral("Select all"));
        bar.selectAllButton()->click();
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(heard->state().checked, all);
    }
}
