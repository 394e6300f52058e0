#pragma once

#include "data/parsers/ItemIdListParser.h"
#include "data/records/SubscriptionObject.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

namespace tavik {

class SyncContext;

// The feed-to-folder table `folderIDs` and the tagged-item table `tagIDs`.
// Blocking; worker threads.
class FolderTagEntries
{
public:
    explicit FolderTagEntries(SyncContext &context);

    // Rebuilds `folderIDs` when the list changed since the last rebuild, then
    // every folder's and tag's `tagIDs` rows from the service. `subscriptions`
    // is the engine's list as the caller took it; once another list has
    // replaced it, the table is left as that one's applier built it.
    void loadFolderTagsEntries(const QList<SubscriptionObjectPtr> &subscriptions);
    // A feed unsubscribed from, at the service or in the window: drops its
    // unkept articles and folder rows (kept items and the id rows stay), and
    // records it, so that its items loaded later go too (UnsubscribedFeeds).
    static bool unsubscribedFromFeedAtGoogle(const QString &streamId);
    // A folder renamed at the service: its feed rows and its item rows name
    // the new label, in one transaction. A row the new label already has (a
    // feed or an item in both folders of a merge) is kept once.
    static void folderRenamedAtGoogle(const QString &oldLabel, const QString &newLabel);
    // The rows of the feeds of `subscriptions` as the list files them, in
    // one transaction.
    static void rebuildFolderTable(const QList<SubscriptionObjectPtr> &subscriptions);
    // Held while the table is rebuilt from a list and that list becomes the
    // engine's: a rebuild from a list taken before another was applied would
    // bring back the rows of the feeds that one dropped, and no later list
    // finds those feeds gone again.
    static QMutex &folderTableMutex();

    // The most ids a folder's and a tag's list are asked for. A list at its
    // cap may have been cut off, so its old rows are kept beside the new.
    static constexpr qsizetype FolderListCap = 10000;
    static constexpr qsizetype TagListCap = 50000;
    // Other caps (tests).
    void setListCaps(qsizetype folder, qsizetype tag)
    {
        m_folderListCap = folder;
        m_tagListCap = tag;
    }

private:
    static bool sameSubscriptions(const QList<SubscriptionObjectPtr> &a,
                                  const QList<SubscriptionObjectPtr> &b);
    // One folder's or tag's id list: its stream and the request's query and number.
    struct ListRequest
    {
        QString streamId;
        QString query;
        QString number;
    };
    QList<ListRequest> folderRequests() const;
    // The tags' lists; a label among `folders` is listed as a folder only.
    QList<ListRequest> tagRequests(const QList<ListRequest> &folders) const;
    void sendAhead(const QList<ListRequest> &requests);
    using StoreList = std::function<void(const ListRequest &, const QList<ItemIdRecord> &rows)>;
    // Takes each list's reply in order; those read whole go to `store`: a
    // list that broke off would replace the rows by its first part, or by
    // none.
    bool loadLists(const QList<ListRequest> &requests, const StoreList &store);
    bool loadFolders(const QList<ListRequest> &requests);
    bool loadTags(const QList<ListRequest> &requests);
    // Replaces the rows of `tagID` by `postIDs`; a list that may have been
    // cut off only adds.
    static void storeTagRows(const QString &tagID, const QStringList &postIDs, bool cutOff);

    SyncContext &m_context;
    std::atomic<qsizetype> m_folderListCap { FolderListCap };
    std::atomic<qsizetype> m_tagListCap { TagListCap };
};

} // namespace tavik
