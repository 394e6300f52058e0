#pragma once

#include "data/archives/ListReplyArchive.h"

#include <QByteArray>
#include <QString>

namespace tavik {

// The reply half of the list fetchers (unread counts, tag list): a reply in the
// service's object form, read whole, is kept and answered; anything else (no
// body, an error page, a reply cut short or damaged) answers the archived
// reply, so an outage never replaces a good list with a bad one.
class ListReplyFallback
{
public:
    // Whether `body` is the service's XML list form (it begins "<object><"),
    // well-formed to its end: a part of a list is no list.
    static bool isGoodReply(const QByteArray &body);
    // Whether `body`'s first list holds no entry (or there is no list).
    static bool namesNothing(const QByteArray &body);

    // The text a fetch answers for `body` (empty when none came): the reply,
    // stored under `key`, or the archived text, or "". With `keep` false the
    // caller keeps the replies it applies: the reply is not stored, and
    // without one the answer is "".
    static QString textForReply(const QByteArray &body, const QString &key,
                                ListReplyArchive &archive, bool keep = true);
};

} // namespace tavik
