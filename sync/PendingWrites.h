#pragma once

#include <QString>

namespace tavik {

// The user's writes that the service has not taken yet, as the store sees
// them: those that wait in the offline queue and those on their way
// (WritesOnTheirWay). Until a write reaches the service (or is given up),
// the service still lists the item's old state, and mirroring that state
// would undo what the user did: every writer of article flags leaves a
// pending write's flag alone.
class PendingWrites
{
public:
    PendingWrites() = delete;

    // The articles columns a queued write can set.
    static constexpr const char *Columns[] = { "unread", "favored", "shared", "like" };

    // "postID NOT IN (...)": the articles whose `column` no pending write
    // sets. `column` is one of Columns.
    static QString notPending(const char *column);
    // The same, also leaving out the articles whose write was delivered after
    // the list whose LocalStateChanges mark is the statement's next
    // parameter was asked for: that list cannot show it.
    static QString notPendingSinceMark(const char *column);
    // Whether some write that sets `column` is pending, or was delivered after
    // the list whose LocalStateChanges mark is `mark` was asked for (and is
    // still kept, as it is while that list's request is held).
    static bool anyPendingSinceMark(const char *column, quint64 mark);

    // Sets every article a pending write names to the value that write
    // sets, newest write first; run at the end of a batch that rewrote
    // article rows from the service's items, inside that batch.
    static void keepPendingFlags();
};

} // namespace tavik
