#pragma once

#include "data/records/SubscriptionObject.h"
#include "sync/AddedFeeds.h"
#include "sync/SidebarSyncCalls.h"
#include "sync/SubscriptionListApply.h"

#include <QMap>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

namespace tavik {

class Sidebar;
class SiteIcons;
class SyncContext;
class UserDefaults;

// After each unread refresh, compares the service's subscription list, tag
// list and folder order with the replies seen last time, and applies only
// the differences: feeds gone are dropped, new feeds get their first ids,
// their FEEDS row and their icon, folders and tags are re-hung in the
// service's order, tags gone lose their rows and their tagged items, and
// folderless feeds are placed under FOLDERS again. With unchanged replies
// (and read folders shown) only the state-change sync runs.
//
// Runs on the refresh thread; every sidebar change is handed to the main
// thread and waited for, in this order.
class ReadAhead;

class SubscriptionResync
{
public:
    // `siteIcons` may be null. Defaults: the standard ones when null.
    SubscriptionResync(SyncContext &context, SidebarSyncCalls calls, SiteIcons *siteIcons,
                       UserDefaults *defaults = nullptr);

    void updateSubscriptions();
    // The first ids and items of a feed the user subscribed to in the
    // window, on the calling thread. The feed is kept as added (AddedFeeds)
    // until its list comes whole, so that a list that fails here leaves it
    // to the next pass, as one the service added.
    void loadSubscribedFeed(const QString &streamId);
    // The one step that applies the service's subscription lists, for the
    // other passes and the window too.
    SubscriptionListApply &listApply() { return m_listApply; }
    // The lists updateSubscriptions reads, sent ahead in the calling
    // thread's pass.
    static void sendListsAhead(ReadAhead &readAhead);

private:
    struct Replies
    {
        QString subscriptions;
        // Its place in the order the lists were asked for.
        quint64 subscriptionsAsked = 0;
        QString tags;
        QString prefs;
    };
    Replies fetchReplies();
    // False when all came, they equal the last ones applied, and the store
    // still follows that subscription list (`list`, which then counts as
    // applied for the order of the lists).
    bool changedSinceLastTime(const Replies &replies, const SubscriptionListApply::AskedList &list,
                              bool hideReadFolders);
    // Keeps the replies, when all came, as the last ones applied; asked for
    // at the LocalStateChanges mark `asked`, their subscription list applied
    // as SubscriptionListApply's `generation`.
    void remember(const Replies &replies, quint64 asked, quint64 generation);
    // The ids and items of the feeds recorded as added (AddedFeeds) and of
    // those just `added`.
    void loadAddedFeeds(const QList<SubscriptionObjectPtr> &subscriptions,
                        const QList<SubscriptionObjectPtr> &added = {});
    void loadFeeds(const QList<AddedFeeds::Feed> &feeds);
    // `asked`: the mark taken before the replies were asked for.
    void rehangLabels(const Replies &replies, const QList<SubscriptionObjectPtr> &subscriptions,
                      bool hideReadFolders, quint64 asked);
    void rehangFolder(Sidebar &sidebar, const QString &label, const QString &prefs,
                      const QList<SubscriptionObjectPtr> &folderSubscriptions,
                      const QMap<QString, QString> &unread, bool hideReadFolders, bool expanded);
    void rehangTag(Sidebar &sidebar, const QString &label);
    // `labels`: every label of the account now, folders and tags.
    void dropGoneTags(const QSet<QString> &oldTags, const QSet<QString> &tags,
                      const QSet<QString> &labels);
    // The item rows of every label not among `labels` (those the service's
    // list names, folders and tags), however the engine knew it: the item
    // sheet would show items filed under a label the account no longer has.
    static void dropRowsOfGoneLabels(const QSet<QString> &labels);
    void replaceFolderlessFeeds(const QList<SubscriptionObjectPtr> &subscriptions,
                                bool hideReadFolders);
    void finish(const Replies &replies, quint64 asked, quint64 generation);
    // Runs `change` on the main thread with the sidebar and waits; nothing
    // without a sidebar.
    void onSidebar(const std::function<void(Sidebar &)> &change) const;
    void addRow(Sidebar &sidebar, const QString &parentKey, const QString &key,
                const QString &caption, const QString &iconName) const;
    bool isOn(const char *key) const;

    SyncContext &m_context;
    SidebarSyncCalls m_calls;
    UserDefaults &m_defaults;
    // The replies of the last run that went past the unchanged test and to
    // its end.
    QMutex m_textsMutex;
    QString m_subscriptionsGoogleText;
    QString m_tagsGoogleText;
    QString m_prefsGoogleText;
    // The list applied when they were, and when they were asked for.
    quint64 m_appliedGeneration = 0;
    quint64 m_appliedAsked = 0;
    // The rows of labels gone were left for the next run, which applies the
    // same replies again.
    std::atomic<bool> m_goneLabelsLeft { false };
    SubscriptionListApply m_listApply;
};

} // namespace tavik
