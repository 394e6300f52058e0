/*
 * Turns label ids and subscriptions into sidebar row decisions: label checks defer to LabelId, and
 * folder ordering groups subscriptions by label, then arranges each folder's feeds by its sort
 * string.
 */
#include "sync/SidebarRowRules.h"

#include "data/records/LabelId.h"

namespace tavik {

bool SidebarRowRules::isUserLabel(const QString &labelId)
{
    return LabelId::isUserLabel(labelId);
}

QString SidebarRowRules::labelCaption(const QString &labelId)
{
    return LabelId::name(labelId);
}

bool SidebarRowRules::isShown(bool enabled, bool hideReadFolders,
                              const QMap<QString, QString> &unreadCounts, const QString &key)
{
    return enabled && (!hideReadFolders || unreadCounts.contains(key));
}

QHash<QString, QList<SubscriptionObjectPtr>>
SidebarRowRules::subscriptionsByLabel(const QList<SubscriptionObjectPtr> &subscriptions)
{
    QHash<QString, QList<SubscriptionObjectPtr>> byLabel;
    for (const SubscriptionObjectPtr &subscription : subscriptions) {
        for (const QString &label : subscription->cats())
            byLabel[label].append(subscription);
    }
    return byLabel;
}

QList<SubscriptionObjectPtr>
SidebarRowRules::feedsInFolderOrder(const QList<SubscriptionObjectPtr> &folderSubscriptions,
                                    const QString &folderSortString)
{
    // Strings under 4 characters skip sort ids entirely, so the whole folder keeps list order.
    const bool sorted = folderSortString.size() >= 4;
    QList<SubscriptionObjectPtr> ordered;
    QMap<QString, SubscriptionObjectPtr> filed;
    for (const SubscriptionObjectPtr &subscription : folderSubscriptions) {
        if (sorted && !subscription->sortId().isEmpty())
            filed.insert(subscription->sortId(), subscription);
        else
            ordered.append(subscription);
    }
    if (!sorted)
        return ordered;
    // Named feeds are struck from this copy so that what remains follows afterwards.
    QMap<QString, SubscriptionObjectPtr> unnamed = filed;
    // Example: a 20-character string yields pieces at 0 and 8; the last 4 characters never form a
    // piece.
    for (qsizetype at = 0; at + SortIdLength <= folderSortString.size(); at += SortIdLength) {
        const auto named = filed.constFind(folderSortString.mid(at, SortIdLength));
        if (named != filed.cend()) {
            ordered.append(named.value());
            unnamed.remove(named.key());
        }
    }
    // QMap values come in key order, so leftovers sort by sort id.
    ordered.append(unnamed.values());
    return ordered;
}

} // namespace tavik
