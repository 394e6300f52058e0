#pragma once

#include "tools/ReaderAccount.h"

#include <QStringList>

namespace tavik {

class FormFields;

// One listing of item ids or items: the union of the streams in `streams`
// less the items in any of `excluded`, at most `count`, newest first unless
// `oldestFirst`, starting where `continuation` says. With `sinceSec` above
// 0 only memberships that began (or, for changes, ended) at or after it
// count.
struct ReaderStreamQuery
{
    QStringList streams;
    QStringList excluded;
    int count = 20;
    qint64 sinceSec = 0;
    QString continuation;
    bool oldestFirst = false;

    // s=, xt=, n=, ot=, c= and r=o of a request.
    static ReaderStreamQuery fromFields(const FormFields &fields, int defaultCount);

    // One listed item. `directStreams` starts with the item's feed and ends
    // with the direct stream that matters, as the client reads only the last.
    struct Entry
    {
        const SampleItem *item = nullptr;
        QStringList directStreams;
        qint64 timestampUsec = 0;
    };
    struct Page
    {
        QList<Entry> entries;
        QString continuation; // empty on the last page
    };

    // One entry per item; the timestamp is the item's crawl time.
    Page items(const ReaderAccount &account) const;
    // One entry per change: an item in two of the streams (read and
    // starred, say) is listed twice, each time with that stream last and
    // the time it entered it; streams it left since `sinceSec` come as
    // "deleted/..." entries. Items that are only in feed-like streams get
    // one entry with their feed alone.
    Page changes(const ReaderAccount &account) const;

private:
    bool excludes(const ReaderAccount &account, const SampleItem &item) const;
    // The items that can be in any of the streams, in generation order.
    QList<const SampleItem *> candidates(const ReaderAccount &account) const;
    Page walked(const ReaderAccount &account, const ReaderAccount::StreamPostings &postings) const;
    Page paged(QList<Entry> entries) const;
};

} // namespace tavik
