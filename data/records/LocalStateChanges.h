#pragma once

#include <QString>
#include <QStringList>

namespace tavik {

// Which article flags the user changed in this store, in order: a pass that
// mirrors a list of the service takes a mark before it asks for the list,
// and afterwards leaves alone every flag changed since, so that a list
// requested before the user's change never undoes it. Any thread.
class LocalStateChanges
{
public:
    LocalStateChanges() = delete;

    struct Changed
    {
        // Every article's flag may have changed (a mark-all-as-read).
        bool everything = false;
        QStringList postIDs;
    };

    static quint64 mark();
    // `column` is the articles column the user set on the item `postID`;
    // answers the change's place in the order (later marks are no lower).
    static quint64 record(const QString &column, const QString &postID);
    // The user set `column` on many articles at once; answers the change's
    // place in the order.
    static quint64 recordEverything(const QString &column);
    static Changed changedSince(quint64 mark, const QString &column);

    // A write of the user's to the service, from just before it is sent
    // until its reply is in: whatever the service lists meanwhile may or
    // may not show it. `subscriptions`: it changes the subscriptions or
    // their folders (subscribe, unsubscribe, rename, move).
    class WriteUnderWay
    {
    public:
        explicit WriteUnderWay(bool subscriptions);
        ~WriteUnderWay();
        WriteUnderWay(const WriteUnderWay &) = delete;
        WriteUnderWay &operator=(const WriteUnderWay &) = delete;

    private:
        const bool m_subscriptions;
    };

    // Whether the user changed anything since `mark` (a flag, a mark-all, a
    // write to the service begun or ended since), or a write is under way:
    // a reply asked for at `mark` may be older than the window.
    static bool anyChangeSince(quint64 mark);
    // The same for the subscriptions and their folders alone.
    static bool subscriptionsChangedSince(quint64 mark);

    // Beyond this many items per column the oldest are forgotten and the
    // change counts as one to everything, which errs on the side of the user.
    static constexpr qsizetype MaxRemembered = 10000;
};

} // namespace tavik
