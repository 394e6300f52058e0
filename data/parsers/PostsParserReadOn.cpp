// PostsParser: reading a reply on past the entries it cannot read.

#include "data/parsers/FeedEntries.h"
#include "data/parsers/PostsParserFeed.h"

#include <QByteArrayView>
#include <algorithm>

namespace tavik {

namespace {

// Every part is read under the reply's prolog, and the head is read once
// more to see that it is whole: a larger one (a document type declaration
// of its own, say) is not read on past.
constexpr qsizetype MostHeadBytes = 16 * 1024;
// Parts grow to this at the most, so that what a break has read again is
// bounded, and so is the copy a part is read from.
constexpr qsizetype MostPartBytes = 1024 * 1024;

// An item as a reply names it: its id as read, references and CDATA
// resolved, without the whitespace around it.
QString itemKey(const ArticlePtr &article)
{
    return article->postID().trimmed();
}

} // namespace

void PostsParser::dropItemsGivenBefore(FeedContext &feed, qsizetype from, QSet<QString> &given)
{
    QList<ReadEntry> kept;
    kept.reserve(feed.entries.size() - from);
    for (qsizetype at = from; at < feed.entries.size(); ++at) {
        const QString key = itemKey(feed.entries.at(at).article);
        if (key.isEmpty() || !given.contains(key)) {
            kept.append(feed.entries.at(at));
            if (!key.isEmpty())
                given.insert(key);
        }
    }
    feed.entries.resize(from);
    feed.entries += kept;
}

// The read before broke at the entry after those it handed over. The
// entries from there on are read in parts, each part the reply's prolog
// (its declarations and document element's start tag), a run of whole
// entries as the one pass of FeedEntries found them, and the document
// element's end. A part read whole takes its entries, and the next may be
// twice its size; one that broke after whole entries keeps them, and the
// next part is the entry it broke at, alone; one that broke at its first
// entry passes over that entry, damaged, and the next part is the entry
// after it, alone. What a break makes read again is no more than the part
// before it read whole, and a large entry is always read alone, so the
// reply's bytes are read a few times at the most however many entries
// break.
//
// The entry the first read broke at is read again too: a fault between two
// entries, where whitespace belongs, leaves the entry after it whole.
void PostsParser::readOnPastBreaks(const QByteArray &utf8, FeedContext &feed, int mostBreaks)
{
    if (feed.stopped)
        return;
    const FeedEntries entries = FeedEntries::find(utf8);
    const qsizetype count = entries.starts.size();
    qsizetype next = feed.entriesHandedOver;
    if (next >= count)
        return;
    // A damaged head would break every part. What the head says the first
    // read has taken already.
    const QByteArray head = utf8.left(entries.starts.constFirst());
    const QByteArray close = "</" + entries.rootName + ">";
    if (head.size() > MostHeadBytes)
        return;
    FeedContext headOnly;
    const bool headWhole = readFeed(head + close, headOnly);
    feed.stopped = headOnly.stopped;
    if (!headWhole)
        return;
    const QByteArrayView prolog = QByteArrayView(utf8).first(entries.rootTagEnd);
    const auto startOf
        = [&](qsizetype entry) { return entry < count ? entries.starts.at(entry) : utf8.size(); };
    QSet<QString> given;
    for (const ReadEntry &entry : std::as_const(feed.entries))
        given.insert(itemKey(entry.article));
    int passedOver = 0;
    qsizetype budget = 0; // 0: one entry
    while (next < count && !stopAsked(feed)) {
        qsizetype end = next + 1;
        while (end < count && startOf(end + 1) - startOf(next) <= budget)
            ++end;
        const qsizetype bytes = startOf(end) - startOf(next);
        QByteArray part;
        part.reserve(prolog.size() + bytes + close.size());
        part += prolog;
        part += QByteArrayView(utf8).sliced(startOf(next), bytes);
        // The last part ends as the reply does.
        if (end < count)
            part += close;
        const qsizetype entriesBefore = feed.entries.size();
        const qsizetype handedOverBefore = feed.entriesHandedOver;
        const bool whole = readFeed(part, feed);
        dropItemsGivenBefore(feed, entriesBefore, given);
        if (feed.stopped)
            return;
        const qsizetype read = feed.entriesHandedOver - handedOverBefore;
        if (whole || read >= end - next) {
            budget = std::min(2 * bytes, MostPartBytes);
            next = end;
        } else if (read > 0) {
            budget = 0;
            next += read;
        } else {
            if (++passedOver > mostBreaks)
                return;
            budget = 0;
            ++next;
        }
    }
}

} // namespace tavik
