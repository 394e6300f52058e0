#pragma once

#include <QHash>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QSet>
#include <functional>

class QThread;

namespace tavik {

// What the item loads learn of the items replies that broke, kept across
// loads while the program runs. Any thread.
//
// A row whose entry broke a reply at its first entry is set aside: the pass
// it broke in asks for it no more, and later passes ask for it after every
// other row, so that an item the service damages in every reply holds up
// only itself. The loads of one pass also count the replies in a row that
// broke at their first entry: a few may each be a damaged row's, more tell
// a fault of every reply (ItemReplyFollowUp::endsLoad).
//
// A pass is the one open on the loading thread (ReadAhead::Pass); a load
// with none is a pass of its own.
class ReplyBreaks
{
public:
    // The item loader's rows and the friends' shares, set aside apart.
    enum class Rows { Items, Shares };

    // Tells whether a ReadAhead pass is still open; without it the ledgers
    // of the last few passes are kept.
    void setPassOpen(std::function<bool(quint64 pass)> passOpen);
    // The pass of a load that begins on the calling thread, in `readAheadPass`
    // (ReadAhead::passId(), 0 for none).
    quint64 beginLoad(quint64 readAheadPass);
    // The load of `pass` ended: a load with no pass of its own takes its
    // asks with it.
    void endLoad(quint64 pass);

    void setAside(Rows rows, const QList<qint64> &genericIDs, quint64 pass);
    struct SetAside
    {
        // Set aside in the pass: asked for no more in it.
        QList<qint64> inPass;
        // Set aside in an earlier pass: asked for after every other row.
        QList<qint64> before;
    };
    SetAside setAside(Rows rows, quint64 pass) const;
    // Forgets the rows set aside but those of `kept` (the rows still waiting
    // to be loaded, or still listed).
    void keepOnly(Rows rows, const QSet<qint64> &kept);
    QList<qint64> allSetAside(Rows rows) const;

    // The loads of one pass ask for a row this many times at the most, the
    // batches they send ahead and the friends' shares counted: a row that
    // a load passed over is asked for again by the pass's next load, and a
    // reply that broke off is followed up by rows the load asked for
    // already. What is left waits for the next pass.
    static constexpr int MostAsksInPass = 3;
    // Whose asks are counted apart: the articles', the recommendations'
    // (a load of their own, into a table of their own) and the friends'
    // shares'.
    enum class Asks { Articles, Recommendations, Shares };
    // Counts one more ask of `genericIDs` in `pass`.
    void countAsks(Asks asks, quint64 pass, const QList<qint64> &genericIDs);
    // How often the loads of `pass` asked for each of `genericIDs`.
    QList<int> timesAsked(Asks asks, quint64 pass, const QList<qint64> &genericIDs) const;
    // The rows `pass` asks no more for: asked for MostAsksInPass times, or
    // on their way in a request of another pass's load now (it stores
    // them, or they wait for a later load); for a load with no pass of its
    // own, also the rows a pass still open has asked for.
    QList<qint64> notToAsk(Asks asks, quint64 pass) const;
    // A load's request of `genericIDs` is on its way until the object goes.
    class InFlight
    {
    public:
        InFlight(ReplyBreaks &breaks, Asks asks, quint64 pass, const QList<qint64> &genericIDs);
        ~InFlight();
        InFlight(const InFlight &) = delete;
        InFlight &operator=(const InFlight &) = delete;

    private:
        ReplyBreaks &m_breaks;
        QPair<Asks, quint64> m_request;
        QList<qint64> m_genericIDs;
    };

    // A reply read whole that came without the one row it asked for reads
    // exactly as the service's glitch of an empty reply does: taken as the
    // service's word (the row no longer exists), it would let a stamp move
    // past a row never stored. Such a reply is taken as that word only once
    // it has come empty in this many passes: a glitch passes within a few
    // passes, while a row the service really dropped would otherwise hold
    // the stamp, and be asked for, for good.
    static constexpr int MostEmptyReplies = 3;
    // Counts an empty reply for `genericID` in `pass` (once a pass);
    // answers in how many passes it came empty.
    int countEmptyReply(Rows rows, qint64 genericID, quint64 pass);
    // A reply brought the rows: their count starts over.
    void forgetEmptyReplies(Rows rows, const QList<qint64> &genericIDs);

    // The replies in a row of `pass` that broke at their first entry, as the
    // calling thread's loads counted them.
    int brokenInARow(quint64 pass) const;
    void setBrokenInARow(quint64 pass, int count);

private:
    QHash<qint64, quint64> &rowsOf(Rows rows);
    struct Ledger
    {
        Asks asks;
        quint64 pass;
        // How often the pass asked for each row, by generic id.
        QHash<qint64, int> times;
    };
    // The asks of `pass`, begun when there are none; the mutex held.
    QHash<qint64, int> &ledgerOf(Asks asks, quint64 pass);
    bool isLonePass(quint64 pass) const { return pass > FirstLonePass; }
    // Whether `pass` may still ask; the mutex held.
    bool isLive(quint64 pass) const;
    const Ledger *findLedger(Asks asks, quint64 pass) const;
    const QHash<qint64, quint64> &rowsOf(Rows rows) const;

    struct ThreadPass
    {
        quint64 pass = 0;
        int brokenInARow = 0;
    };

    mutable QMutex m_mutex;
    // By generic id, the pass it was set aside in.
    QHash<qint64, quint64> m_items;
    QHash<qint64, quint64> m_shares;
    struct EmptyReplies
    {
        quint64 lastPass = 0;
        int passes = 0;
    };
    // By generic id, the passes whose reply came without the row.
    QHash<qint64, EmptyReplies> &emptyRepliesOf(Rows rows);
    QHash<qint64, EmptyReplies> m_emptyItems;
    QHash<qint64, EmptyReplies> m_emptyShares;
    QHash<QThread *, ThreadPass> m_threads;
    // The passes that may still ask, oldest first.
    QList<Ledger> m_ledgers;
    std::function<bool(quint64)> m_passOpen;
    // The loads with no pass of their own that run.
    QSet<quint64> m_liveLonePasses;
    // The rows of the requests on their way, by generic id: whose asks and
    // the pass of each request that holds it.
    QMultiHash<qint64, QPair<Asks, quint64>> m_inFlight;
    // Loads with no pass of their own get ids above every ReadAhead pass's.
    static constexpr quint64 FirstLonePass = quint64(1) << 62;
    quint64 m_lastLonePass = FirstLonePass;
};

} // namespace tavik
