#pragma once

#include "data/records/Article.h"

#include <QList>
#include <QString>
#include <QVariantList>
#include <optional>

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

    // What a list of the service asked for at the LocalStateChanges mark
    // `listRequested` (a WritesOnTheirWay::ListRequest open from before it
    // was asked for until it is applied) may not set: the `column` of
    // pending writes, of writes delivered since and the flags the user set
    // since, all newer than what it says.
    struct LeftAlone
    {
        // The user set the column of every article since (a mark-all-as-
        // read): the list sets none.
        bool everything = false;
        // "postID NOT IN (...) AND postID NOT IN (...)", whose parameters
        // follow in order.
        QString condition;
        QVariantList parameters;
    };
    static LeftAlone leftAloneSince(const char *column, quint64 listRequested);
    // The text of LeftAlone::condition, the same for every mark.
    static QString leftAloneCondition(const char *column);

    // Before the rows of `articles` are rewritten from items asked for at
    // the LocalStateChanges mark `listRequested`: an article whose flag the
    // user set since (one by one, or by a mark-all) takes that flag from its
    // stored row, so that the rewrite keeps the user's; one not stored yet
    // that a mark-all made since covers (WritesOnTheirWay::markedAllRead)
    // is read. Inside the batch.
    static void keepLocalFlags(const QList<ArticlePtr> &articles, quint64 listRequested);

    // A write given up after its last try never reached the service, which
    // keeps the item's state from before it: the article takes that state
    // back, unless a newer write of the user's for the same state is still
    // pending (its own outcome decides then). Answers whether the row
    // changed; writes that set no article column change nothing.
    static bool undoGivenUpWrite(const QString &postID, const QString &flag, int value);

    // Sets every article a pending write names to the value that write
    // sets, newest write first; run at the end of a batch that rewrote
    // article rows from the service's items, inside that batch. With the
    // mark of the items' request, the writes delivered since count too.
    static void keepPendingFlags(std::optional<quint64> listRequested = std::nullopt);
};

} // namespace tavik
