#pragma once

#include "data/records/SubscriptionObject.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

namespace tavik {

// The decisions shared by the tree building and the resync: which label ids
// make rows, what they are captioned, when a row is shown, and in which
// order a folder's feeds come.
class SidebarRowRules
{
public:
    SidebarRowRules() = delete;

    // "user/<id>/label/<name>" (LabelId).
    static bool isUserLabel(const QString &labelId);
    // The whole name of a label id; null for any other id.
    static QString labelCaption(const QString &labelId);

    // A row governed by a sidebar default: shown when the default is on and,
    // with "hidereadfolders", only while the unread counts hold the key.
    static bool isShown(bool enabled, bool hideReadFolders,
                        const QMap<QString, QString> &unreadCounts, const QString &key);

    // The subscriptions carrying each label, in list order (and in the
    // order of each one's labels), so that every folder is answered without
    // walking the whole list again.
    static QHash<QString, QList<SubscriptionObjectPtr>>
    subscriptionsByLabel(const QList<SubscriptionObjectPtr> &subscriptions);

    // A folder's feeds in display order. With a sort string of at least 4
    // characters, feeds without a sort id come first in list order, then the
    // string's 8-character pieces name the rest in turn (a shorter tail is
    // ignored), and the feeds it does not name follow by sort id. With a
    // shorter string, list order.
    static QList<SubscriptionObjectPtr>
    feedsInFolderOrder(const QList<SubscriptionObjectPtr> &folderSubscriptions,
                       const QString &folderSortString);

    static constexpr qsizetype SortIdLength = 8;
};

} // namespace tavik
