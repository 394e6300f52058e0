#pragma once

#include "data/parsers/ItemIdListParser.h"
#include "data/parsers/PostsParser.h"
#include "data/records/Article.h"
#include "sync/AddedFeeds.h"
#include "sync/ItemReplyFollowUp.h"
#include "sync/ReplyBreaks.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace tavik {

class NewArticleHandoff;
class StampCover;
class SyncContext;

// Lists item ids of streams into `articleIDs` and loads the items of the ids
// not yet loaded into `articles`, 250 at a time, newest first. Blocking; runs
// on the caller's worker thread.
//
// Requests are made before a batch's transaction begins, and notifications
// and main-thread hand-offs after it has committed: the main thread reads
// the store in the meantime.
class ItemIdPipeline
{
public:
    ItemIdPipeline(SyncContext &context, NewArticleHandoff &handoff);

    // `forFeeds`: "s=%@&" pieces with escaped stream ids. True when the reply
    // held an id (pass code 4: when a row waits in state 4 afterwards).
    // `cover` gathers when the lists read ahead went out, for a stamp that
    // covers several; the "lastArticlesIDRefresh" stamp written here is no
    // later than any list gathered in it, this one included.
    bool loadAllIDsFromGoogleSince(const QString &since, const QString &forFeeds,
                                   const QString &number, bool updateTimestamp, int initial,
                                   StampCover *cover = nullptr);
    // The same, also telling whether the service answered with an id list
    // read whole, an empty one too (a failed or stopped request, a reply
    // that broke off or a page of another kind did not). Only such a list
    // writes a stamp.
    struct Listing
    {
        bool answered = false;
        bool result = false;
        AddedFeeds::Listing listing() const
        {
            if (!answered)
                return AddedFeeds::Listing::Failed;
            return result ? AddedFeeds::Listing::WithIds : AddedFeeds::Listing::Empty;
        }
    };
    Listing listIDsFromGoogleSince(const QString &since, const QString &forFeeds,
                                   const QString &number, bool updateTimestamp, int initial,
                                   StampCover *cover = nullptr);
    // Lists the items of `forFeeds` (the user's own streams) from `since`
    // and has the next load of pass code 1 ask for those the store does not
    // hold: ids never listed, and ids loaded once whose article has since
    // gone. Ids that wait for another load are left to it. The reading list
    // names a feed's items only while it is subscribed to, so the starred,
    // liked and shared items of a feed unsubscribed from before a pass could
    // list them come by this list alone.
    struct Queued
    {
        // The list came whole.
        bool whole = false;
        // How many of the items it named the store did not hold.
        qsizetype missing = 0;
    };
    Queued queueItemsNotStored(const QString &since, const QString &forFeeds, const QString &number,
                               StampCover *cover = nullptr);
    // The first argument is not used. Loads until no row of the pass's state
    // is left to ask for, two requests in a row fail or the pass stops: what
    // is left waits for the next load. Each reply is followed up as
    // ItemReplyFollowUp decides: the rows of a failed request are passed
    // over for the rest of the load; a reply that broke off gives the
    // entries it held whole, and the rows after are asked for again, sized
    // by what it brought (a row that breaks replies at its first entry is
    // set aside, ReplyBreaks). A load that ends stores what the batches it
    // sent ahead and did not come to hold whole.
    // The loads of one pass ask for a row three times at the most, and
    // leave the rows another load has on their way (ReplyBreaks): what is
    // left waits for the next pass.
    // Only a reply read whole speaks for the rows it was asked: rows it came
    // without are asked for again, by themselves, until a reply answers none
    // of them; only then are those older than two hours given up, and the
    // younger ones wait for a later load. Items of a feed unsubscribed from
    // meanwhile go as its unsubscribe dropped its stored ones.
    void loadArticlesForNonFetchedIDs(const QStringList &ignored, int initial);
    // Whether ids that the load of pass code `initial` picks up wait in the
    // store: listed by a pass that stopped, or whose item request failed,
    // before their items were stored.
    static bool hasWaitingIDs(int initial);
    // The first batches loadArticlesForNonFetchedIDs would load now, sent
    // ahead (ReadAhead) while the caller does other work first.
    void sendFirstBatchesAhead(int initial);
    // Stores fetched articles as rows and marks their ids done; no
    // transaction, no notification.
    void addArticlesFromArray(const QList<ArticlePtr> &articles);
    // The friends' shared items listed since `since`, stored as shares. A
    // reply that fails or breaks off is followed up as
    // loadArticlesForNonFetchedIDs does its own, shares set aside asked for
    // last; a reply read whole answers every share it was asked. The
    // "LastFriendsShareRefresh" stamp moves only when their id list came
    // whole and every share it named was answered, and a list from the
    // beginning named at least one. A share stays one when
    // its item is loaded by id as well, before or after
    // (ArticleRow::keepFriendsShares).
    void loadFriendsSharedArticlesFromGoogleSince(const QString &since, const QString &number);
    // Its id list and item list, sent ahead (ReadAhead); the items as soon as
    // the ids are in.
    void sendFriendsAhead(const QString &since, const QString &number);

    static QString stringWithFixedLength16(const QString &text);

    // Whether an items reply, kept as the UTF-8 it came as, is at least
    // `units` UTF-16 units long: the length its rules measure as text. Each
    // lead byte begins a unit, a four-byte one two; reads a few bytes only.
    static bool replyReachesLength(const QByteArray &utf8, int units);
    // Whether an items reply is an Atom item list (whatever it holds, whole
    // or not), not a page of another kind that a proxy or an error sent.
    static bool isItemList(const QByteArray &reply);
    // Whether an item list's bytes come to the end of its document: one
    // that broke before was cut short, not damaged at an entry.
    static bool endsItsDocument(const QByteArray &reply);

    // An items reply as the loads read it with `parser`: on past the
    // entries it cannot read when it came to its end, and no further once
    // the worker reading it is asked to stop (SyncContext::stopRequested).
    static PostsParser::Reading readItemsReply(PostsParser &parser, const QByteArray &reply);

    static constexpr int BatchSize = 250;
    static inline const QString FriendsFragment
        = QStringLiteral("s=user/-/state/com.google/broadcast-friends&");
    // The passes whose friends' list from the beginning came whole and
    // empty, kept in the `info` table; at the last of MostEmptyFirstFriendsLists
    // the account is taken to have no shares and the stamp moves.
    static inline const QString EmptyFirstFriendsLists = QStringLiteral("emptyFirstFriendsLists");
    static constexpr int MostEmptyFirstFriendsLists = 3;

private:
    struct BatchRow
    {
        QString genericID;
        QString timestamp;
    };
    struct StoredBatch
    {
        QList<ArticlePtr> newArticles;
    };
    // Rows to ask for in one request.
    struct Ask
    {
        QList<BatchRow> rows;
        // A reply read whole left them out before.
        bool leftOutBefore = false;
    };
    // Where one loadArticlesForNonFetchedIDs is.
    struct Load
    {
        // Its pass (ReplyBreaks).
        quint64 pass = 0;
        // Whose asks it counts in the pass.
        ReplyBreaks::Asks counted = ReplyBreaks::Asks::Articles;
        // Rows it asks no more for (ItemReplyFollowUp::passedOver), but those
        // set aside for the pass.
        QList<qint64> passedOver;
        // Rows a reply left unanswered, asked for before the next rows are
        // selected, the last first.
        QList<Ask> asks;
        ItemReplyFollowUp::Asking asking;
        // The row where the last reply broke off after whole entries.
        QString brokeAt;
        int failedInARow = 0;
        bool recommendationsReplaced = false;
        // The item lists it sent ahead.
        QStringList sentAhead;
    };
    // Which waiting rows a selection leaves out, and which it takes last.
    struct Selection
    {
        QList<qint64> leftOut;
        QList<qint64> last;
    };

    // `answered`: the service answered with an id list (an empty one too).
    void storeIdRows(const QList<ItemIdRecord> &rows, int initial, bool answered);
    // Rows of `state` but those the selection leaves out, newest first, the
    // rows it takes last after all others.
    static QList<BatchRow> selectBatch(int state, const Selection &selection = {},
                                       qsizetype count = BatchSize, qsizetype offset = 0);
    Selection selectionOf(const Load &load) const;
    // Forgets the rows set aside that no load waits for any more.
    void forgetLoadedRowsSetAside();
    // One request of the load: rows a reply left unanswered, else the next
    // rows of `state`; `most` rows at the most.
    Ask nextAsk(Load &load, int state);
    Ask askNextBatch(Load &load, int state, qsizetype most);
    Ask askWaitingRows(Load &load, int state, qsizetype most);
    // Answer the item lists sent ahead.
    // Counted as `asks` of `pass`.
    QStringList sendNextBatchesAhead(int state, qsizetype batchRows, const Selection &selection,
                                     ReplyBreaks::Asks asks, quint64 pass);
    QStringList sendBatchesAhead(int state, qsizetype offset, const Selection &selection,
                                 ReplyBreaks::Asks asks, quint64 pass);
    static ReplyBreaks::Asks asksOf(int initial);
    // Stores what the replies to the batches the load sent ahead, and did
    // not ask for, hold whole.
    void storeBatchesAhead(Load &load, int initial);
    // The generic ids of `rows` still in `state`.
    static QList<qint64> stillWaiting(const QList<BatchRow> &rows, int state);
    // The rows of `rows` still in `state`, in their order.
    static QList<BatchRow> waitingRows(const QList<BatchRow> &rows, int state);
    static QString itemsBody(const QList<BatchRow> &rows);
    static QList<qint64> genericIDsOf(const QList<BatchRow> &rows);
    static int countInState(int state);
    void announceProgress(bool recommendation);
    QByteArray requestItems(const QList<BatchRow> &rows) const;
    PostsParser::Reading parseItems(const QByteArray &reply, bool recommendation) const;
    // Whether an items reply (read as `reading`) is an answer, one that broke
    // off, or none.
    static ItemReplyFollowUp::Reply replyKind(const QByteArray &reply,
                                              const PostsParser::Reading &reading);
    // `listRequested`: the mark of the items' request (WritesOnTheirWay).
    // `recommendationsReplaced`: whether this load's recommendations have
    // replaced the earlier ones yet.
    StoredBatch storeBatch(const QList<ArticlePtr> &items, bool recommendation,
                           quint64 listRequested, bool &recommendationsReplaced);
    // Deletes the `stored` articles of feeds unsubscribed from
    // (UnsubscribedFeeds); answers `newArticles` without them.
    static QList<ArticlePtr> dropItemsOfUnsubscribedFeeds(const QList<ArticlePtr> &stored,
                                                          const QList<ArticlePtr> &newArticles);
    void giveUpOldRows(const QList<BatchRow> &rows);
    // Answers the articles that were not stored before (with `checkKnown`).
    QList<ArticlePtr> storeArticles(const QList<ArticlePtr> &articles, bool recommendation,
                                    bool checkKnown);
    static QSet<QString> storedPostIDs(const QStringList &postIDs);
    // Marks the rows of `atomicIDs` loaded; with `onlyInState`, only those
    // in that state. A recommendation is stored among the recommendations
    // only: a row a listing put back to waiting for its article while the
    // recommendations' request was on its way (the window's listing of a
    // feed just subscribed to) keeps waiting, else no load would ever store
    // the article.
    static constexpr int AnyState = -1;
    static void markDone(const QStringList &atomicIDs, int onlyInState = AnyState);
    // The item list of the friends' shared items: their streams, then each
    // id with its time and stream's position.
    static QString friendsItemsBody(const QList<ItemIdRecord> &rows);
    // Asks for the friends' shared items of `rows`, and again for those a
    // reply that broke off left unanswered; answers whether every row was
    // answered.
    bool loadFriendsShares(const QList<ItemIdRecord> &rows);
    // `rows` with the shares set aside (ReplyBreaks) after all others.
    QList<ItemIdRecord> sharesInAskOrder(const QList<ItemIdRecord> &rows) const;
    // The rows of `rows` whose item is none of `articles`, in their order.
    static QList<ItemIdRecord> rowsWithout(const QList<ItemIdRecord> &rows,
                                           const QList<ArticlePtr> &articles);
    // `listRequested`: the mark of the items' request (WritesOnTheirWay).
    void storeFriendsShares(const QList<ArticlePtr> &items, quint64 listRequested);
    void handOver(const QList<ArticlePtr> &newArticles, int initial);

    SyncContext &m_context;
    NewArticleHandoff &m_handoff;
    ReplyBreaks m_breaks;
};

} // namespace tavik
