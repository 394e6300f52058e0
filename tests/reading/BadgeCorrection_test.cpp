/*
 * Checks correctBadges. It takes a snapshot of the sidebar's unread badges and the shown list and
 * returns two things after one article is read or unread. These are the ordered badge changes and
 * the count shown on the icon and title. sidebarShowing builds the snapshot: one folder holding
 * the article's feed and one other feed, plus the all-items and unread-items rows. Each Case holds
 * its expectations, and the table runs them in turn.
 */
#include "reading/BadgeCorrection.h"

#include <gtest/gtest.h>

using namespace tavik;

namespace {

const QString kAll = QStringLiteral("user/-/state/com.google/reading-list");
// The reading list excluding items with the read state; the unread-items row of the sidebar.
const QString kUnreadItems
    = QStringLiteral("user/-/state/com.google/reading-list?xt=user/-/state/com.google/read");
const QString kFeed = QStringLiteral("feed/http://a.example/rss");
const QString kOther = QStringLiteral("feed/http://b.example/rss");
const QString kFolder = QStringLiteral("user/-/label/News");

// The sidebar of the cases: one folder holding the article's feed and one
// other feed, plus both all-items rows.
BadgeCorrectionInput sidebarShowing(const QString &shown, QHash<QString, qint64> badges)
{
    BadgeCorrectionInput input;
    input.shownKey = shown;
    // The selected node is the shown one in every snapshot built here.
    input.selectedNodeKey = shown;
    input.articleSourceID = kFeed;
    input.articleListed = true;
    input.badges = std::move(badges);
    input.foldersOfSubscription = { { kFeed, { kFolder } }, { kOther, { kFolder } } };
    input.allNodeKeys = { kAll, kUnreadItems, kFolder, kFeed, kOther };
    // Only a shown folder has children listed, its two feeds.
    if (shown == kFolder)
        input.childrenOfShownKey = { kFeed, kOther };
    return input;
}

// read is true when the article was read and false when it became unread; icon is the expected
// count for the icon and title, or none.
struct Case
{
    const char *name;
    BadgeCorrectionInput input;
    bool read;
    QList<BadgeChange> changes;
    std::optional<qint64> icon;
};

} // namespace

TEST(BadgeCorrection, followsTheShownListTheFoldersAndTheAllItemsRows)
{
    BadgeCorrectionInput unlisted
        = sidebarShowing(kOther, { { kOther, 4 }, { kFeed, 2 }, { kFolder, 6 } });
    // The article is not in the shown list, so its own feed and folder are corrected, not the
    // shown kOther.
    unlisted.articleListed = false;
    BadgeCorrectionInput emptySource = sidebarShowing(kAll, { { kAll, 3 }, { kFeed, 2 } });
    emptySource.articleSourceID = QString(""); // matches no row, not every row

    // In the first case, the feed goes from 1 to 0, the folder from 5 to 4 and the unread items
    // from 9 to 8, and the icon takes that 8. In the all-items case, the all-items and
    // unread-items rows each drop once, from 10 to 9, and the icon shows 9.
    const Case cases[] = {
        { "the last unread of a feed removes its badge and counts its folder down",
          sidebarShowing(kFeed, { { kFeed, 1 }, { kFolder, 5 }, { kUnreadItems, 9 } }),
          true,
          { { kFeed, 0 }, { kFolder, 4 }, { kUnreadItems, 8 } },
          8 },
        { "a shown feed without badge gets none, nor does a folder without one",
          sidebarShowing(kFeed, {}),
          true,
          {},
          std::nullopt },
        { "a badge at the top of the range is no longer exact and stays",
          sidebarShowing(kFeed, { { kFeed, 32760 } }),
          true,
          {},
          std::nullopt },
        { "unread: the shown feed stays without badge, its folder gets one",
          sidebarShowing(kFeed, {}),
          false,
          { { kFolder, 1 } },
          std::nullopt },
        { "unread in a folder: the feed under it counts up, the folder keeps none",
          sidebarShowing(kFolder, {}),
          false,
          { { kFeed, 1 } },
          std::nullopt },
        { "read in a folder: the folder and the article's feed under it",
          sidebarShowing(kFolder, { { kFolder, 3 }, { kFeed, 2 }, { kOther, 1 } }),
          true,
          { { kFolder, 2 }, { kFeed, 1 } },
          std::nullopt },
        { "all items: its own badge once, the unread items once, the feed and its folder",
          sidebarShowing(kAll,
                         { { kAll, 10 }, { kUnreadItems, 10 }, { kFeed, 2 }, { kFolder, 3 } }),
          true,
          { { kAll, 9 }, { kFeed, 1 }, { kFolder, 2 }, { kUnreadItems, 9 } },
          9 },
        { "all unread items shown: the all-items row follows in step four",
          sidebarShowing(kUnreadItems, { { kAll, 7 }, { kUnreadItems, 7 }, { kFeed, 7 } }),
          false,
          { { kUnreadItems, 8 }, { kFeed, 8 }, { kFolder, 1 }, { kAll, 8 } },
          8 },
        { "an article not in the shown list corrects its own feed, not the shown one",
          unlisted,
          true,
          { { kFeed, 1 }, { kFolder, 5 } },
          std::nullopt },
        { "an article without a source corrects no feed",
          emptySource,
          true,
          { { kAll, 2 } },
          std::nullopt },
    };
    // The changes must match in content and order, along with the icon count.
    for (const Case &c : cases) {
        const BadgeCorrection result = correctBadges(c.input, c.read);
        EXPECT_EQ(result.changes, c.changes) << c.name;
        EXPECT_EQ(result.unreadOnIconAndTitle, c.icon) << c.name;
    }
}
