#pragma once

#include "sync/AddedFeeds.h"
#include "sync/SidebarNode.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>

namespace tavik {

// The engine's own operations that the tree building and the resync start.
// Each is optional: an unset one is skipped (tests set what they watch).
struct SidebarSyncCalls
{
    // The full cache cycle, started in the background.
    std::function<void()> cacheAllFeedsInBackground;
    // Drops the unkept articles and folder rows of a feed gone from the account.
    std::function<bool(const QString &streamId)> unsubscribedFromFeedAtGoogle;
    // What the service's id list came to.
    std::function<AddedFeeds::Listing(const QString &since, const QString &forFeeds,
                                      const QString &number, bool updateTimestamp, int initial)>
        loadAllIDsFromGoogleSince;
    std::function<void(const QStringList &ids, int initial)> loadArticlesForNonFetchedIDs;
    std::function<void()> cacheStateChangesInBackground;
    // Creates the feed and image-caching operation queues (the latter at
    // most 10 wide).
    std::function<void()> createOperationQueues;
    // Row actions by their old operation names ("buttonPres:",
    // "searchListOpen:"); the fixed table through which rows added by name
    // get their callable.
    QHash<QString, SidebarAction> rowActions;
    // The receiver the row actions are bound to, kept on each row.
    QObject *rowActionTarget = nullptr;

    SidebarAction rowAction(const QString &name) const { return rowActions.value(name); }
};

} // namespace tavik
