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
    // The user set `column` on many articles at once.
    static void recordEverything(const QString &column);
    static Changed changedSince(quint64 mark, const QString &column);

    // Beyond this many items per column the oldest are forgotten and the
    // change counts as one to everything, which errs on the side of the user.
    static constexpr qsizetype MaxRemembered = 10000;
};

} // namespace tavik
