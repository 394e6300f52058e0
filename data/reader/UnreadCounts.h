#pragma once

#include "data/reader/ListFetcher.h"

namespace tavik {

// The unread counts' fetcher, under its own name.
class UnreadCounts : public ListFetcher
{
public:
    explicit UnreadCounts(GoogleConnector *googcon = nullptr)
        : ListFetcher(List::UnreadCounts, googcon)
    { }

    static QString textForReply(const QByteArray &body, ListReplyArchive &archive)
    {
        return ListFetcher::textForReply(List::UnreadCounts, body, archive);
    }

    // The reply as XML text, else the archived one ("unreadCounts"), else "".
    QString getUnreadCounts() const { return fetch(); }
};

} // namespace tavik
