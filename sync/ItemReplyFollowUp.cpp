#include "sync/ItemReplyFollowUp.h"

#include <algorithm>

namespace tavik {

qsizetype ItemReplyFollowUp::Asking::rows(qsizetype batchSize) const
{
    if (oneAtATime || firstAlone)
        return 1;
    return limit > 0 ? std::min(limit, batchSize) : batchSize;
}

qsizetype ItemReplyFollowUp::Asking::rowsOf(const QList<int> &timesAsked) const
{
    if (limit == 0)
        return timesAsked.size();
    for (qsizetype row = std::max<qsizetype>(fit, 1); row < timesAsked.size(); ++row) {
        if (timesAsked.at(row) >= 2)
            return row;
    }
    return timesAsked.size();
}

ItemReplyFollowUp ItemReplyFollowUp::decide(Reply reply, qsizetype asked, qsizetype unanswered,
                                            bool leftOutBefore, bool atBreak, const Asking &asking)
{
    ItemReplyFollowUp next { .next = asking };
    next.next.firstAlone = false;
    switch (reply) {
    case Reply::Failed:
        // It tells nothing of its rows: they wait for the next load.
        next.failure = true;
        next.passedOver = unanswered;
        return next;
    case Reply::Cut:
    case Reply::BrokeOff:
        next.leftOut = leftOutBefore;
        if (unanswered == 0) {
            next.next.oneAtATime = false;
            return next;
        }
        if (unanswered < asked) {
            next.next.oneAtATime = false;
            // Cut short after what fits: the next requests ask for half as
            // many again as came, so that a cap that stays answers most of
            // each, and what it leaves comes first in the next, with room
            // to spare for entries of other sizes; a cut that does not come
            // again lets the requests grow back.
            if (reply == Reply::Cut) {
                const qsizetype whole = asked - unanswered;
                next.next.fit = asking.lastCut > 0 ? std::min(asking.lastCut, whole) : whole;
                next.next.lastCut = whole;
                next.next.limit = whole + (whole + 1) / 2;
            }
            // Broken at an entry that may break every reply: that row is
            // asked for by itself, so that the rows after it are not asked
            // for once more for each damaged row beside it.
            else
                next.next.firstAlone = true;
            return next;
        }
        break;
    case Reply::Whole:
        next.next.oneAtATime = false;
        // The fit stays the cut's: a reply of small entries may come whole
        // where the next would not.
        if (asking.limit > 0 && asked >= asking.limit)
            next.next.limit = 2 * asking.limit;
        if (unanswered == 0)
            return next;
        // A reply read whole that left rows out may have done so for its own
        // reasons (a cap on items per reply): they are asked for again until a
        // reply answers none of them.
        if (leftOutBefore && unanswered == asked) {
            next.passedOver = unanswered;
            next.giveUpOld = true;
            return next;
        }
        next.leftOut = true;
        return next;
    }
    // Broken before or at its first entry, which is where it broke: that
    // row waits for a later pass (a damaged one would break every request
    // it is in), and the reply counts as a failure, or a reply damaged in
    // its head would have every row asked for on its own.
    next.failure = true;
    next.brokeAtFirst = true;
    next.passedOver = 1;
    next.setAside = true;
    if (asked > 1) {
        // The reply before broke at the same row after whole entries: the
        // row broke both, not their size, and the rest are asked for as
        // before the first. Otherwise the row may be the first of damaged
        // rows side by side, or every reply breaks there: the rows after
        // are asked for one at a time, each a request of its own, until one
        // comes, and then the rest in one.
        if (atBreak)
            next.next = {};
        else
            next.next.oneAtATime = true;
    }
    return next;
}

bool ItemReplyFollowUp::endsLoad(int &failedInARow, int &brokenInARow) const
{
    failedInARow = failure ? failedInARow + 1 : 0;
    if (brokeAtFirst)
        ++brokenInARow;
    else if (!failure)
        brokenInARow = 0;
    // One failure may be the request's own; two in a row, and the service
    // looks down. Replies that broke at a row's entry may each be a damaged
    // row's, as long as the pass has seen no more of them in a row than
    // damaged rows stand side by side.
    return failedInARow >= 2 && !(brokeAtFirst && brokenInARow <= DamagedInARow);
}

} // namespace tavik
