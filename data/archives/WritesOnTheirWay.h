#pragma once

#include "data/records/MarkedAllRead.h"

#include <QList>
#include <QString>
#include <optional>

namespace tavik {

// The user's item-state writes (read, unread, star, like, share and their
// removals) from the moment the store takes them until the service or the
// offline queue has them. Until then the service still lists the item's old
// state, so every writer of article flags leaves the flag alone, as it does
// for a queued write. They are rows of memdb.writesOnTheirWay, not a list in
// memory: a statement of the engine sees them and the article rows in one
// snapshot, so a write that begins while a pass runs is either seen by a
// statement or made in the store after it.
//
// A delivered write counts as a local change made at its delivery: it stays,
// marked with that change's place (LocalStateChanges), while a list asked for
// before it is still to be applied (a `ListRequest` open then), so that such a
// list cannot undo it; then it goes.
class WritesOnTheirWay
{
public:
    WritesOnTheirWay() = delete;

    // One write, from before its store row is written (any thread) until
    // finish(): delivered, or not, when the offline queue holds it by then or
    // it is lost. A write never finished (dropped at quit) ends when it goes.
    class Write
    {
    public:
        // `column` is the articles column the write sets on `postID` to `value`.
        Write(const QString &postID, const char *column, bool value);
        ~Write();
        Write(const Write &) = delete;
        Write &operator=(const Write &) = delete;

        // Once the write's outcome is recorded: a write that failed is in
        // the queue already, so its flag is never left unprotected.
        void finish(bool delivered);

    private:
        const qint64 m_id;
        const QString m_postID;
        const QString m_column;
        bool m_finished = false;
    };

    // Held from just before a list of the service is asked for until it has
    // been applied: the writes delivered meanwhile keep their flags from it.
    class ListRequest
    {
    public:
        ListRequest();
        ~ListRequest();
        ListRequest(const ListRequest &) = delete;
        ListRequest &operator=(const ListRequest &) = delete;

        // The LocalStateChanges mark taken before the list was asked for.
        quint64 mark() const { return m_mark; }

    private:
        const quint64 m_mark;
    };

    // A mark-all-as-read the service took, as the store's rows are marked:
    // a change of every article's read state (LocalStateChanges). Like a
    // delivered write it is kept while a list asked for before it is still
    // to be applied, and then it goes: the items of such a list come with
    // the unread state the service had before it, and only they do.
    static void markedAllRead(const MarkedAllRead &markAll);
    // The mark-alls made after the list whose LocalStateChanges mark is
    // `listRequested` was asked for (a ListRequest still open).
    static QList<MarkedAllRead> markedAllReadSince(quint64 listRequested);

    // The items whose `column` a write on its way sets, as a SELECT of their
    // post ids. `column` comes from a fixed list, never from outside.
    static QString itemsOnTheirWay(const char *column);
    // The same and those whose write was delivered after the list whose mark
    // is the statement's next parameter was asked for.
    static QString itemsOnTheirWayOrDeliveredSince(const char *column);
    // Sets every article a write on its way names to the value it sets, the
    // newest write deciding; inside the batch that rewrote the rows. With the
    // mark of the list the rows came from, the writes delivered since count
    // too.
    static void keepFlags(const char *column, std::optional<quint64> listRequested = std::nullopt);

    // Writes on their way and delivered writes still kept, for tests.
    static qint64 count();
};

} // namespace tavik
