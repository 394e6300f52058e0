#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace tavik {

// What one unread-count reply does to the sidebar badges and the shown
// total, as a pure function; the refresh pass carries the plan out.
class UnreadBadgeRules
{
public:
    UnreadBadgeRules() = delete;

    struct Action
    {
        enum Kind {
            Set, // the key's badge to `count`
            Unset, // the key's badge removed
            SetFromDatabase, // the key's badge to the store's own unread count
        };
        Kind kind = Set;
        QString key;
        qint64 count = 0;
        bool operator==(const Action &) const = default;
    };
    struct Plan
    {
        QList<Action> actions;
        int numberOfUnread = 0;
        // What the launcher and title show: a number, or the store's count.
        int shown = 0;
        bool shownFromDatabase = false;
    };

    static inline const QString FriendsBadgeKey = QStringLiteral(
        "user/-/state/com.google/broadcast-friends?xt=user/-/state/com.google/created");
    static constexpr int DatabaseThreshold = 1000;

    // `counts`: stream id -> unread count as the reply has it; `subscriptions`
    // and `labels` lose their badge when the reply has no count for them.
    static Plan plan(const QMap<QString, QString> &counts, const QStringList &subscriptions,
                     const QStringList &labels);
};

} // namespace tavik
