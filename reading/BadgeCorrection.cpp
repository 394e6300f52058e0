#include "reading/BadgeCorrection.h"

namespace tavik {

namespace {

// The largest badge a correction moves: one more would leave the range the
// sidebar shows, where the real count is no longer known.
constexpr qint64 kLastExactBadge = 32759;
constexpr qint64 kMaximumBadge = 32760;

class BadgeWork
{
public:
    explicit BadgeWork(const BadgeCorrectionInput &input)
        : m_badges(input.badges)
    { }

    qint64 badge(const QString &key) const { return m_badges.value(key, 0); }

    // The sidebar's setter: counts it cannot show are ignored.
    void set(const QString &key, qint64 count)
    {
        if (count < 1 || count > kMaximumBadge)
            return;
        m_badges.insert(key, count);
        m_result.changes.append({ key, count });
    }
    void remove(const QString &key)
    {
        m_badges.remove(key);
        m_result.changes.append({ key, 0 });
    }

    // A shown list or an all-items badge: only exact counts move, and a
    // read article takes the last one away.
    bool stepBounded(const QString &key, bool read)
    {
        const qint64 b = badge(key);
        if (b < 1 || b > kLastExactBadge)
            return false;
        if (read && b == 1)
            remove(key);
        else
            set(key, read ? b - 1 : b + 1);
        return true;
    }
    // A feed or folder: unread counts up from nothing, read counts down and
    // removes the last one.
    void stepUnbounded(const QString &key, bool read)
    {
        const qint64 b = badge(key);
        if (!read) {
            set(key, b + 1);
            return;
        }
        if (b == 1)
            remove(key);
        else
            set(key, b - 1);
    }

    BadgeCorrection &result() { return m_result; }

private:
    QHash<QString, qint64> m_badges;
    BadgeCorrection m_result;
};

void stepFolders(BadgeWork &work, const BadgeCorrectionInput &input, const QString &feedKey,
                 bool read)
{
    const auto folders = input.foldersOfSubscription.constFind(feedKey);
    if (folders == input.foldersOfSubscription.cend())
        return;
    for (const QString &folder : *folders)
        work.stepUnbounded(folder, read);
}

bool endsWithSource(const QString &key, const QString &sourceID)
{
    // An empty source would match every key.
    return !key.isEmpty() && !sourceID.isEmpty() && key.endsWith(sourceID);
}

} // namespace

const QStringList &allItemsKeys()
{
    static const QStringList keys {
        QStringLiteral("user/-/state/com.google/reading-list"),
        QStringLiteral("user/-/state/com.google/reading-list?xt=user/-/state/com.google/read"),
    };
    return keys;
}

BadgeCorrection correctBadges(const BadgeCorrectionInput &input, bool markedRead)
{
    BadgeWork work(input);
    const bool showsAllItems = allItemsKeys().contains(input.shownKey);
    const QString &source = input.articleSourceID;

    bool shownKeyDone = false;
    if (input.articleListed) {
        shownKeyDone = true;
        work.stepBounded(input.shownKey, markedRead);
        if (!showsAllItems) {
            stepFolders(work, input, input.shownKey, markedRead);
            // A folder's list: the article's own feed under it counts too.
            if (!input.selectedNodeKey.isNull() && !source.isEmpty()
                && !input.selectedNodeKey.endsWith(source)) {
                for (const QString &child : input.childrenOfShownKey) {
                    if (endsWithSource(child, source))
                        work.stepUnbounded(child, markedRead);
                }
            }
        }
    }
    if (showsAllItems || !input.articleListed) {
        for (const QString &key : input.allNodeKeys) {
            if (!endsWithSource(key, source))
                continue;
            work.stepUnbounded(key, markedRead);
            stepFolders(work, input, key, markedRead);
        }
    }
    for (const QString &key : allItemsKeys()) {
        if (shownKeyDone && key == input.shownKey)
            continue;
        const qint64 before = work.badge(key);
        if (work.stepBounded(key, markedRead))
            work.result().unreadOnIconAndTitle = markedRead ? before - 1 : before + 1;
    }
    return work.result();
}

} // namespace tavik
