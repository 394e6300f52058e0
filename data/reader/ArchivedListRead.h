#pragma once

#include "support/http/ReplyLimits.h"

#include <QByteArray>
#include <QString>

namespace tavik {

// One of the lists that fall back to the archive of their last good reply,
// as its read is made.
struct ArchivedListRead
{
    QString pathAndQuery;
    // The archive file's key ("allTags" is "allTags.db").
    QString archiveKey;
    // A refusal with -1012/-1013 reaches the client's authExpired() hook.
    bool authExpiredHook = false;
    // No reply at all answers "" without reading the archive.
    bool emptyWithoutReply = false;
    ReplyKind kind = ReplyKind::List;
    // A good reply is not kept as it is read: whoever applies it keeps it.
    // The kept subscription list is the one the store follows, so a reply
    // that was read and refused must leave it as it was; and without a good
    // reply the read answers "", not the kept list, which would pass for the
    // service's word.
    bool keptWhenApplied = false;
    // Only a reply with status 200 is the list: the body of an error status
    // (an empty list, say) is not the service's word on what it lists.
    // Every list is read so.
    bool onlyWithStatusOk = true;
    // A list that names nothing is no answer either: the tag list always
    // names the account's own state streams, so an empty one is a glitch,
    // and taken at its word it would drop every label and tag.
    bool emptyIsNoAnswer = false;
};

// What came back for such a read, before the archive is asked or written:
// the reply can be read ahead, the archive is touched at the read's own step.
struct ListReply
{
    bool answered = false;
    QByteArray body;
    int statusCode = 0;
};

} // namespace tavik
