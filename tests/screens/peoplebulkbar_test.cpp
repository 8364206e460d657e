// The people screen's bulk bar on its own: what it offers for the listed people and a selection,
// whatever the screen around it looks like.
#include "screens/peoplebulkbar.h"

#include "core/lang.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>

namespace {

QSet<QString> ids(std::initializer_list<const char*> names)
{
    QSet<QString> out;
    for (const char* n : names)
        out.insert(QString::fromUtf8(n));
    return out;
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
        const char* count;
        const char* selectAll;
        bool protect, cleanup_, clear;
        const char* cleanupText;
        bool cleanupEnabled;
    };
    const QSet<QString> listed = ids({"a", "b", "c"});
    const Case cases[] = {
        {"nothing selected", {}, {}, {}, Pane::all, "3 contacts", "Select all", false, false, false,
         "Add to cleanup list", false},
        // A selected person the filters hide counts for nothing here.
        {"one of three, one hidden", ids({"a", "x"}), {}, {}, Pane::all, "1 of 3 selected", "Select all", true,
         true, true, "Add to cleanup list", true},
        {"all, all on the list", listed, listed, {}, Pane::cleanup, "3 of 3 selected", "Deselect all", true,
         true, false, "Remove from cleanup list", true},
        {"protected alone cannot be added", ids({"b"}), {}, ids({"b"}), Pane::all, "1 of 3 selected",
         "Select all", true, true, true, "Add to cleanup list", false},
        {"no protection outside Contacts", ids({"a"}), {}, {}, Pane::unknown, "1 of 3 selected", "Select all",
         false, true, true, "Add to cleanup list", true},
        {"the protected pane adds nothing to the list", ids({"a"}), {}, ids({"a"}), Pane::protectedPane,
         "1 of 3 selected", "Select all", true, false, true, "Add to cleanup list", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PeopleBulkBar bar;
        LoadResult result;
        result.cleanup = c.cleanup;
        result.protectedIDs = c.protectedIDs;
        bar.refresh(listed, c.selection, result, c.pane);
        EXPECT_EQ(bar.count()->text(), QString::fromUtf8(c.count));
        EXPECT_EQ(bar.selectAllButton()->text(), QString::fromUtf8(c.selectAll));
        EXPECT_EQ(bar.protectButton()->isVisibleTo(&bar), c.protect);
        EXPECT_EQ(bar.cleanupButton()->isVisibleTo(&bar), c.cleanup_);
        EXPECT_EQ(bar.clearButton()->isVisibleTo(&bar), c.clear);
        EXPECT_EQ(bar.cleanupButton()->text(), QString::fromUtf8(c.cleanupText));
        EXPECT_EQ(bar.cleanupButton()->isEnabled(), c.cleanupEnabled);
    }
}
