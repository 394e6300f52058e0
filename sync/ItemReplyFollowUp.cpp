#include "sync/ItemReplyFollowUp.h"

namespace tavik {

ItemReplyFollowUp ItemReplyFollowUp::decide(Reply reply, qsizetype asked, qsizetype unanswered,
                                            bool leftOutBefore)
{
    switch (reply) {
    case Reply::Failed:
        return { .failure = true, .passedOver = unanswered };
    case Reply::BrokeOff:
        if (unanswered == 0)
            return {};
        // A reply that broke before it answered any row counts as a failure,
        // or a reply damaged in its head (or a size limit below one entry)
        // would have every row asked for on its own. The service answers in
        // the order asked, so it broke at the first row's entry: that row
        // waits, and the rest may still come whole.
        if (unanswered == asked)
            return { .failure = true, .passedOver = 1, .leftOut = leftOutBefore };
        return { .leftOut = leftOutBefore };
    case Reply::Whole:
        break;
    }
    if (unanswered == 0)
        return {};
    // A reply read whole that left rows out may have done so for its own
    // reasons (a cap on items per reply): they are asked for again until a
    // reply answers none of them.
    if (leftOutBefore && unanswered == asked)
        return { .passedOver = unanswered, .giveUpOld = true };
    return { .leftOut = true };
}

bool ItemReplyFollowUp::endsLoad(int &failedInARow) const
{
    // One failure may be the request's own; two in a row, and the service
    // looks down.
    failedInARow = failure ? failedInARow + 1 : 0;
    return failedInARow >= 2;
}

} // namespace tavik
