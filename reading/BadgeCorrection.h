#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tavik {

// What the sidebar shows when one article turns read or unread, as plain
// data so that the rules can be checked without a window.
struct BadgeCorrectionInput
{
    // The stream key of the list now shown (currentFeed).
    QString shownKey;
    // The key of the sidebar's selected node; null when none is selected.
    QString selectedNodeKey;
    // The marked article's subscription stream and whether it is in the
    // shown list. An article marked from elsewhere (undo, a notice, the
    // latest-unread list) only corrects its own feed and folders.
    QString articleSourceID;
    bool articleListed = false;
    // Badge by node key; a missing key has none (0).
    QHash<QString, qint64> badges;
    // The folder keys of each subscription, by the subscription's stream id.
    QHash<QString, QStringList> foldersOfSubscription;
    // The keys of the shown node's children, and of every node of the sidebar.
    QStringList childrenOfShownKey;
    QStringList allNodeKeys;
};

struct BadgeChange
{
    QString key;
    // 0 removes the badge.
    qint64 count = 0;
    bool operator==(const BadgeChange &) const = default;
};

struct BadgeCorrection
{
    // In the order the sidebar receives them; one key may change twice.
    QList<BadgeChange> changes;
    // The count for the window title and the launcher badge, when it changes.
    std::optional<qint64> unreadOnIconAndTitle;
};

// The two streams that hold every item, in the order their badges are
// corrected: all items, then all unread items.
const QStringList &allItemsKeys();

// The badge changes after one article turned read (`markedRead`) or unread.
// A count the sidebar would refuse (outside 1 ... 32760) is left out, as the
// sidebar leaves such a badge as it was.
BadgeCorrection correctBadges(const BadgeCorrectionInput &input, bool markedRead);

} // namespace tavik
