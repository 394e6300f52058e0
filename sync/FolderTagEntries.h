#pragma once

#include "data/records/SubscriptionObject.h"

#include <QList>
#include <QString>

namespace tavik {

class SyncContext;

// The feed-to-folder table `folderIDs` and the tagged-item table `tagIDs`.
// Blocking; worker threads.
class FolderTagEntries
{
public:
    explicit FolderTagEntries(SyncContext &context);

    // Rebuilds `folderIDs` when the list changed since the last rebuild, then
    // every folder's and tag's `tagIDs` rows from the service.
    void loadFolderTagsEntries(const QList<SubscriptionObjectPtr> &subscriptions);
    // Drops the feed's unkept articles and folder rows; kept items and the
    // id rows stay.
    static bool unsubscribedFromFeedAtGoogle(const QString &streamId);

    // Whether an ids reply is the service's JSON item-reference object.
    static bool isItemRefsReply(const QString &reply);
    // A folder's reply must also be 30 characters or more to replace its rows.
    static constexpr int MinFolderReply = 30;

private:
    static bool sameSubscriptions(const QList<SubscriptionObjectPtr> &a,
                                  const QList<SubscriptionObjectPtr> &b);
    static void rebuildFolderTable(const QList<SubscriptionObjectPtr> &subscriptions);
    bool loadFolders();
    bool loadTags();

    SyncContext &m_context;
};

} // namespace tavik
