/*
 * Turns stream-listing form fields into a query and answers it from a ReaderAccount. items() walks
 * a single stream's stored postings directly when the account has them; otherwise items() and
 * changes() gather candidates from the streams' postings, filter them by membership, time and
 * exclusions, and hand the entries to paged(), which sorts and slices them. A continuation is "C"
 * followed by an offset in upper-case base 36, so paging goes by position in the filtered list.
 */
#include "tools/ReaderStreamQuery.h"

#include "tools/FormFields.h"

#include <algorithm>

namespace tavik {

namespace {

// Continuations are opaque to the client; an offset is all the stand-in needs.
QString continuationFor(qsizetype offset)
{
    // Offset 40 becomes "C14", and offsetOf reads it back as 40.
    return QStringLiteral("C") + QString::number(offset, 36).toUpper();
}

qsizetype offsetOf(const QString &continuation)
{
    if (!continuation.startsWith(QLatin1Char('C')))
        return 0;
    bool ok = false;
    const qsizetype offset = continuation.mid(1).toLongLong(&ok, 36);
    // Text that does not start with "C", does not parse, or gives zero or less starts at the first
    // page.
    return ok && offset > 0 ? offset : 0;
}

} // namespace

ReaderStreamQuery ReaderStreamQuery::fromFields(const FormFields &fields, int defaultCount)
{
    ReaderStreamQuery query;
    query.streams = fields.values(QStringLiteral("s"));
    query.excluded = fields.values(QStringLiteral("xt"));
    bool ok = false;
    const int count = fields.value(QStringLiteral("n")).toInt(&ok);
    // A missing, non-numeric, zero or negative n falls back to the caller's default.
    query.count = ok && count > 0 ? count : defaultCount;
    // ot is in seconds; an absent or non-numeric value gives 0.
    query.sinceSec = fields.value(QStringLiteral("ot")).toLongLong();
    query.continuation = fields.value(QStringLiteral("c"));
    // Only r=o asks for oldest first; any other value keeps newest first.
    query.oldestFirst = fields.value(QStringLiteral("r")) == QLatin1String("o");
    return query;
}

bool ReaderStreamQuery::excludes(const ReaderAccount &account, const SampleItem &item) const
{
    // An item is excluded only by a live membership in some xt stream; a membership it has left
    // does not exclude it.
    return std::any_of(excluded.cbegin(), excluded.cend(), [&](const QString &stream) {
        const auto member = account.membership(item, stream);
        return member && !member->removed;
    });
}

QList<const SampleItem *> ReaderStreamQuery::candidates(const ReaderAccount &account) const
{
    QList<const SampleItem *> found;
    QList<qsizetype> positions;
    // Positions are indices into the account's item list, got by subtracting its start from each
    // posting's item pointer, so postings must point into that same list.
    const SampleItem *first = account.items().constData();
    for (const QString &stream : streams) {
        const ReaderAccount::StreamPostings *postings = account.postings(stream);
        // A stream the account keeps no postings for makes every item a candidate; the callers'
        // membership checks then do the filtering.
        if (!postings) {
            for (const SampleItem &item : account.items())
                found.append(&item);
            return found;
        }
        for (const ReaderAccount::Posting &posting : postings->oldestFirst)
            positions.append(posting.item - first);
    }
    // Generation order, as a scan would visit them.
    std::sort(positions.begin(), positions.end());
    // Sorting the indices puts the candidates in the account's list order, and unique drops items
    // posted in more than one stream, so each appears once.
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    found.reserve(positions.size());
    for (const qsizetype position : std::as_const(positions))
        found.append(first + position);
    return found;
}

ReaderStreamQuery::Page ReaderStreamQuery::items(const ReaderAccount &account) const
{
    // A single stream with postings is walked in its stored order, with no full list to build and
    // sort.
    if (streams.size() == 1) {
        if (const ReaderAccount::StreamPostings *postings = account.postings(streams.first()))
            return walked(account, *postings);
    }
    // ot is seconds and memberships are microseconds: ot=1000 compares against 1,000,000,000.
    const qint64 sinceUsec = sinceSec * 1000000;
    QList<Entry> entries;
    for (const SampleItem *item : candidates(account)) {
        // The timestamp is the crawl time, not the time the item entered any stream.
        Entry entry { item, { item->streamId }, item->crawlUsec };
        bool listed = false;
        for (const QString &stream : streams) {
            const auto member = account.membership(*item, stream);
            if (!member || member->removed || member->timeUsec < sinceUsec)
                continue;
            listed = true;
            // Each distinct direct stream is appended after the feed id, in the order the streams
            // were given.
            if (!member->directStream.isEmpty()
                && !entry.directStreams.contains(member->directStream))
                entry.directStreams.append(member->directStream);
        }
        if (listed && !excludes(account, *item))
            entries.append(entry);
    }
    return paged(entries);
}

// One stream already in listing order: reads only up to the page's end.
ReaderStreamQuery::Page
ReaderStreamQuery::walked(const ReaderAccount &account,
                          const ReaderAccount::StreamPostings &postings) const
{
    const qint64 sinceUsec = sinceSec * 1000000;
    const qsizetype offset = offsetOf(continuation);
    qsizetype listed = 0;
    Page page;
    for (const ReaderAccount::Posting &posting :
         oldestFirst ? postings.oldestFirst : postings.newestFirst) {
        const ReaderAccount::Membership &member = posting.membership;
        if (member.removed || member.timeUsec < sinceUsec || excludes(account, *posting.item))
            continue;
        // The continuation is set only when one more qualifying posting exists past the page, so a
        // page ending exactly at the stream's end gets none; with offset 20 and count 20, the 41st
        // qualifying posting sets "C14".
        if (listed == offset + count) {
            page.continuation = continuationFor(listed);
            break;
        }
        // Postings before the offset are counted but not listed.
        if (listed++ < offset)
            continue;
        Entry entry { posting.item, { posting.item->streamId }, posting.item->crawlUsec };
        // A direct stream equal to the item's own feed is not added a second time.
        if (!member.directStream.isEmpty() && member.directStream != posting.item->streamId)
            entry.directStreams.append(member.directStream);
        page.entries.append(entry);
    }
    return page;
}

ReaderStreamQuery::Page ReaderStreamQuery::changes(const ReaderAccount &account) const
{
    const qint64 sinceUsec = sinceSec * 1000000;
    QList<Entry> entries;
    for (const SampleItem *item : candidates(account)) {
        if (excludes(account, *item))
            continue;
        bool feedOnly = false;
        for (const QString &stream : streams) {
            const auto member = account.membership(*item, stream);
            // Removals only make sense as changes since a time.
            if (!member || member->timeUsec < sinceUsec || (member->removed && sinceSec <= 0))
                continue;
            // Memberships without a direct stream only mark the item; it then gets a single entry
            // with its feed and crawl time, however many such streams matched.
            if (member->directStream.isEmpty())
                feedOnly = true;
            else
                entries.append(
                    { item, { item->streamId, member->directStream }, member->timeUsec });
        }
        if (feedOnly)
            entries.append({ item, { item->streamId }, item->crawlUsec });
    }
    return paged(entries);
}

ReaderStreamQuery::Page ReaderStreamQuery::paged(QList<Entry> entries) const
{
    // stable_sort keeps the candidates' list order among equal timestamps, so repeated requests
    // give the same pages.
    std::stable_sort(entries.begin(), entries.end(), [this](const Entry &a, const Entry &b) {
        return oldestFirst ? a.timestampUsec < b.timestampUsec : a.timestampUsec > b.timestampUsec;
    });
    const qsizetype offset = offsetOf(continuation);
    Page page;
    page.entries = entries.mid(offset, count);
    // A continuation is given only when entries remain past this page: 45 entries at offset 40
    // with count 20 give none, and mid returns what is left.
    if (offset + count < entries.size())
        page.continuation = continuationFor(offset + count);
    return page;
}

} // namespace tavik
