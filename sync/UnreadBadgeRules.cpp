#include "sync/UnreadBadgeRules.h"

#include "sync/SyncContext.h"

namespace tavik {

namespace {

using Action = UnreadBadgeRules::Action;

void readingListBadges(UnreadBadgeRules::Plan &plan, Action::Kind kind, qint64 count)
{
    plan.actions.append({ kind, SyncContext::AllUnread, count });
    plan.actions.append({ kind, SyncContext::ReadingList, count });
}

} // namespace

UnreadBadgeRules::Plan UnreadBadgeRules::plan(const QMap<QString, QString> &counts,
                                              const QStringList &subscriptions,
                                              const QStringList &labels)
{
    Plan plan;
    bool readingListSeen = false;
    bool friendsSeen = false;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const QString &streamId = it.key();
        const qint64 count = it.value().toLongLong();
        if (streamId.contains(QLatin1String("reading-list"))) {
            plan.shownFromDatabase = false;
            if (count < 1) {
                readingListBadges(plan, Action::Unset, 0);
                plan.shown = 0;
            } else if (count < DatabaseThreshold) {
                readingListBadges(plan, Action::Set, count);
                plan.shown = int(count);
            } else {
                readingListBadges(plan, Action::SetFromDatabase, 0);
                plan.shownFromDatabase = true;
            }
            readingListSeen = count >= 1;
            plan.numberOfUnread = int(count);
        }
        if (streamId.contains(QLatin1String("com.google/broadcast-friends"))) {
            plan.actions.append({ Action::Set, FriendsBadgeKey, count });
            friendsSeen = true;
        }
        plan.actions.append({ Action::Set, streamId, count });
    }
    if (!friendsSeen)
        plan.actions.append({ Action::Unset, FriendsBadgeKey, 0 });
    if (!readingListSeen) {
        readingListBadges(plan, Action::Unset, 0);
        plan.numberOfUnread = 0;
        plan.shown = 0;
        plan.shownFromDatabase = false;
    }
    for (const QStringList *keys : { &subscriptions, &labels }) {
        for (const QString &key : *keys) {
            if (!counts.contains(key))
                plan.actions.append({ Action::Unset, key, 0 });
        }
    }
    return plan;
}

} // namespace tavik
