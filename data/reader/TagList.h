#pragma once

#include "data/reader/ListFetcher.h"

namespace tavik {

// The tag list's fetcher, under its own name.
class TagList : public ListFetcher
{
public:
    explicit TagList(GoogleConnector *googcon = nullptr)
        : ListFetcher(List::TagList, googcon)
    { }

    static QString textForReply(const QByteArray &body, ListReplyArchive &archive)
    {
        return ListFetcher::textForReply(List::TagList, body, archive);
    }

    // The reply as XML text, else the archived one ("allTags"), else "".
    QString getTagList() const { return fetch(); }
};

} // namespace tavik
