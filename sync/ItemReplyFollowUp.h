#pragma once

#include <QtGlobal>

namespace tavik {

// What a load that asks for items by id does after one items reply: whether
// the reply counts as a failed request (two in a row end the load, an
// answer resets the count), and what becomes of the rows it left unanswered.
// The item loader and the friends' shares load both follow it.
//
// Each answer leaves fewer rows to ask for than the request it answers, and
// each failure passes one row over at least, so a load asks for a row a few
// times at the most, however its replies are damaged.
struct ItemReplyFollowUp
{
    enum class Reply {
        // No reply, or a page that is no item list (a proxy's, an error's).
        Failed,
        // An item list that broke off: it tells nothing of the rows after the
        // break.
        BrokeOff,
        // An item list read to its end.
        Whole,
    };

    // Counts toward the failed requests in a row.
    bool failure = false;
    // The first this many unanswered rows (in the order asked) are asked for
    // no more in this load; they wait for the next one.
    qsizetype passedOver = 0;
    // Before they are passed over, those older than two hours are given up:
    // the service, asked for them by themselves, said nothing of them in a
    // reply read whole.
    bool giveUpOld = false;
    // The unanswered rows after those passed over are asked for again in one
    // request, as rows that a reply read whole left out when this is set.
    bool leftOut = false;

    // Counts the reply in `failedInARow`; answers whether it ends the load.
    bool endsLoad(int &failedInARow) const;

    // `asked` rows were asked for, `unanswered` of them came in no whole
    // entry; `leftOutBefore`: they were asked for again because a reply read
    // whole left them out.
    static ItemReplyFollowUp decide(Reply reply, qsizetype asked, qsizetype unanswered,
                                    bool leftOutBefore);
};

} // namespace tavik
