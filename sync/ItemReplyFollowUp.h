#pragma once

#include <QList>

namespace tavik {

// What a load that asks for items by id does after one items reply: whether
// the reply counts as a failed request, which rows it passes over, and how
// the rows after are asked for. The item loader and the friends' shares
// load both follow it.
//
// The service answers in the order asked, so a reply that broke did so at
// the entry of its first unanswered row. An entry the service damages (an
// entity it leaves undefined, say) breaks every reply it is in, at the same
// place; a cap on reply sizes, or a connection cut, breaks a reply after
// what fits. The follow-up tells the two apart by whether the rest of the
// reply came, and asks so that a damaged row holds up only itself and a
// row is asked for a few times at the most.
struct ItemReplyFollowUp
{
    enum class Reply {
        // No reply, or a page that is no item list (a proxy's, an error's).
        Failed,
        // An item list cut short: its bytes end before the document does.
        Cut,
        // An item list that came to its end but broke at an entry it cannot
        // read: it tells nothing of the rows after the break.
        BrokeOff,
        // An item list read to its end.
        Whole,
    };

    // How the rows still to come are asked for.
    struct Asking
    {
        // At most this many rows in one request; 0: a whole batch. Set from
        // what a reply cut short brought whole, doubled by each reply read
        // whole at the limit.
        qsizetype limit = 0;
        // With a limit: the rows the next reply is expected to bring whole,
        // the fewer of what the last two replies cut short brought.
        qsizetype fit = 0;
        // What the last reply cut short brought whole.
        qsizetype lastCut = 0;
        // One row per request until one comes: replies keep breaking at
        // their first entry, which may each be a damaged row's.
        bool oneAtATime = false;
        // The next request holds only its first row, where the reply before
        // broke off.
        bool firstAlone = false;

        // The most rows the next request holds, out of a batch of
        // `batchSize`.
        qsizetype rows(qsizetype batchSize) const;
        // How many of the rows `timesAsked` counts (how often the load asked
        // for each, in the order they would be asked) the next request
        // holds: with a limit, a row asked for twice before only where a
        // reply that brings what the last cut one did answers it, so that a
        // row is asked for three times at the most while the cap stays.
        qsizetype rowsOf(const QList<int> &timesAsked) const;
    };

    // Counts toward the failed requests in a row.
    bool failure = false;
    // The reply broke before or at its first entry: counts toward the
    // breaks in a row of the pass.
    bool brokeAtFirst = false;
    // The first this many unanswered rows (in the order asked) are asked for
    // no more in this load.
    qsizetype passedOver = 0;
    // Those passed over broke the reply at their entry: asked for no more in
    // this pass, and after every other row in later ones.
    bool setAside = false;
    // Before they are passed over, those older than two hours are given up:
    // the service, asked for them by themselves, said nothing of them in a
    // reply read whole.
    bool giveUpOld = false;
    // The unanswered rows after those passed over are asked for again as
    // rows that a reply read whole left out when this is set.
    bool leftOut = false;
    Asking next {};

    // A reply of the kind `reply` to `asked` rows, asked as `asking` says,
    // of which `unanswered` came in no whole entry. `leftOutBefore`: they
    // were asked for again because a reply read whole left them out.
    // `atBreak`: the first row asked is the one where the reply before broke
    // off after whole entries.
    static ItemReplyFollowUp decide(Reply reply, qsizetype asked, qsizetype unanswered,
                                    bool leftOutBefore, bool atBreak, const Asking &asking);

    // Counts the reply in `failedInARow` (the load's) and `brokenInARow`
    // (the pass's); answers whether it ends the load.
    bool endsLoad(int &failedInARow, int &brokenInARow) const;

    // Damaged rows side by side that hold up only themselves: one more
    // reply in a row that breaks at its first entry, and every reply breaks
    // there.
    static constexpr int DamagedInARow = 5;
};

} // namespace tavik
