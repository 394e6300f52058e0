/*
 * Tests the pure helpers behind moving to the next article. They decide whether the preview can
 * still scroll, which list row is the next unread one, and which sidebar row below the selection
 * next carries a badge.
 */
#include "reading/NextArticle.h"

#include <QSet>
#include <gtest/gtest.h>

namespace tavik {
namespace {

using NextArticle::nextBadgedSidebarRow;
using NextArticle::nextUnreadRow;
using NextArticle::previewHasMoreBelow;

TEST(NextArticle, thePreviewScrollsOnUntilTwoPixelsFromItsEnd)
{
    // With offset 497 and height 500, a 1000-pixel page has 3 pixels left below; at 498 only 2
    // remain, which counts as the end.
    EXPECT_TRUE(previewHasMoreBelow(0, 500, 1000));
    EXPECT_TRUE(previewHasMoreBelow(497, 500, 1000));
    EXPECT_FALSE(previewHasMoreBelow(498, 500, 1000));
    EXPECT_FALSE(previewHasMoreBelow(0, 500, 300)); // shorter than the view
}

TEST(NextArticle, nextUnreadRowStartsAtTheSelectionAndWrapsToTheTop)
{
    const struct
    {
        const char *name;
        QList<bool> unread;
        qsizetype selected;
        std::optional<qsizetype> expected;
    } cases[] = {
        { "selected and still unread stays", { false, true, true }, 1, 1 },
        { "the next one below", { true, false, false, true }, 1, 3 },
        { "none below: from the top", { false, true, false, false }, 2, 1 },
        { "no selection: from the top", { false, false, true }, -1, 2 },
        { "nothing unread", { false, false }, 0, std::nullopt },
        { "empty list", {}, -1, std::nullopt },
    };
    // The search starts at the selection itself, so a selected row that is still unread is
    // returned. A selection of -1 starts at row 0.
    for (const auto &c : cases)
        EXPECT_EQ(nextUnreadRow(c.unread, c.selected), c.expected) << c.name;
}

TEST(NextArticle, theSidebarIsSearchedTwentyOneRowsDown)
{
    const auto badgedAt
        = [](QSet<qsizetype> rows) { return [rows](qsizetype row) { return rows.contains(row); }; };
    // Only rows after the selection are checked, at most 21 of them: from row 3, row 24 is found
    // but row 25 is not. A row at or past the count, or a selection of -1, gives nothing.
    EXPECT_EQ(nextBadgedSidebarRow(3, 100, badgedAt({ 2, 3, 7, 9 })), 7);
    EXPECT_EQ(nextBadgedSidebarRow(3, 100, badgedAt({ 24 })), 24);
    EXPECT_EQ(nextBadgedSidebarRow(3, 100, badgedAt({ 25 })), std::nullopt);
    EXPECT_EQ(nextBadgedSidebarRow(3, 6, badgedAt({ 6 })), std::nullopt); // past the last row
    EXPECT_EQ(nextBadgedSidebarRow(-1, 10, badgedAt({ 1 })), std::nullopt);
}

} // namespace
} // namespace tavik
