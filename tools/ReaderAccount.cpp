/*
 * Holds one user's sample reader data: items, feeds with folders, free tags and friends.
 * membership decides, for any stream id, whether an item belongs to it, at what time, and whether
 * it was removed; unread counts, mark-all-read and the cached per-stream postings all go through
 * it. The "user/-/" shorthand is first rewritten to the real user id. Items keep an id-to-position
 * index that is updated on every change, feeds one that is rebuilt lazily. Changes to items, feeds
 * or labels call invalidateListings, because the cached postings point into m_items.
 */
#include "tools/ReaderAccount.h"

#include <QCryptographicHash>
#include <QSet>
#include <algorithm>

namespace tavik {

namespace {
// Item stream keys are stored relative to "user/<id>/", so these constants are keys, not full
// stream ids.
const QString StatePrefix = QStringLiteral("state/com.google/");
const QString ReadKey = QStringLiteral("state/com.google/read");
} // namespace

const SampleFriend *ReaderAccount::friendById(const QString &userId) const
{
    for (const SampleFriend &person : m_friends) {
        if (person.userId == userId)
            return &person;
    }
    return nullptr;
}

SampleItem *ReaderAccount::item(qint64 id)
{
    const auto found = m_index.constFind(id);
    // The pointer refers into m_items and stays valid only until items are added or removed.
    return found == m_index.cend() ? nullptr : &m_items[*found];
}

const SampleItem *ReaderAccount::item(qint64 id) const
{
    const auto found = m_index.constFind(id);
    return found == m_index.cend() ? nullptr : &m_items[*found];
}

void ReaderAccount::addItem(const SampleItem &item)
{
    invalidateListings();
    // The index stores the position the item gets once appended, which is the current size.
    m_index.insert(item.id, m_items.size());
    m_items.append(item);
}

bool ReaderAccount::removeItem(qint64 id)
{
    const auto found = m_index.constFind(id);
    if (found == m_index.cend())
        return false;
    invalidateListings();
    // removeAt shifts every later item down, so the whole index is rebuilt rather than patched.
    m_items.removeAt(*found);
    m_index.clear();
    for (qsizetype i = 0; i < m_items.size(); ++i)
        m_index.insert(m_items[i].id, i);
    return true;
}

SampleFeed *ReaderAccount::feed(const QString &streamId)
{
    // A size mismatch means feeds were appended (addFeed) or the index was cleared (orderFeeds),
    // so the positions are recomputed before the lookup.
    if (m_feedIndex.size() != m_feeds.size()) {
        m_feedIndex.clear();
        for (qsizetype i = 0; i < m_feeds.size(); ++i)
            m_feedIndex.insert(m_feeds[i].streamId, i);
    }
    const auto found = m_feedIndex.constFind(streamId);
    return found == m_feedIndex.cend() ? nullptr : &m_feeds[*found];
}

const SampleFeed *ReaderAccount::feed(const QString &streamId) const
{
    // Delegates to the non-const lookup, so both overloads share the lazy index rebuild.
    return const_cast<ReaderAccount *>(this)->feed(streamId);
}

bool ReaderAccount::isSubscribed(const QString &feedStreamId) const
{
    const SampleFeed *found = feed(feedStreamId);
    return found && found->subscribed;
}

QStringList ReaderAccount::labels() const
{
    // The QSet merges free tags with the folders of subscribed feeds, so a name used as both
    // appears once; the result is sorted.
    QSet<QString> names(m_tags.cbegin(), m_tags.cend());
    for (const SampleFeed &candidate : m_feeds) {
        if (candidate.subscribed) {
            for (const QString &folder : candidate.folders)
                names.insert(folder);
        }
    }
    QStringList sorted(names.cbegin(), names.cend());
    sorted.sort();
    return sorted;
}

bool ReaderAccount::isFolder(const QString &label) const
{
    return std::any_of(m_feeds.cbegin(), m_feeds.cend(), [&](const SampleFeed &candidate) {
        return candidate.subscribed && candidate.folders.contains(label);
    });
}

QString ReaderAccount::labelStream(const QString &label) const
{
    return QStringLiteral("user/%1/label/%2").arg(m_user.userId, label);
}

std::optional<QString> ReaderAccount::labelOf(const QString &stream) const
{
    const std::optional<QString> key = ownKey(stream);
    if (!key || !key->startsWith(QLatin1String("label/")))
        return std::nullopt;
    // mid(6) strips "label/": "label/News" gives "News".
    return key->mid(6);
}

QString ReaderAccount::sortIdFor(const QString &name)
{
    return QString::fromLatin1(
               QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex().left(8))
        .toUpper();
}

void ReaderAccount::addFeed(const QString &streamId, const QString &title, const QString &htmlUrl)
{
    SampleFeed feed;
    feed.streamId = streamId;
    feed.title = title;
    feed.htmlUrl = htmlUrl;
    // The sort id depends on the stream id, not on the title, so renaming a feed keeps it.
    feed.sortId = sortIdFor(streamId);
    m_feeds.append(feed);
    invalidateListings();
}

bool ReaderAccount::orderFeeds(
    const std::function<bool(const SampleFeed &, const SampleFeed &)> &before)
{
    // Nothing is touched when the feeds are already in order, so the false result tells the caller
    // nothing changed.
    if (std::is_sorted(m_feeds.cbegin(), m_feeds.cend(), before))
        return false;
    std::stable_sort(m_feeds.begin(), m_feeds.end(), before);
    // The index holds places.
    m_feedIndex.clear();
    invalidateListings();
    return true;
}

void ReaderAccount::addTag(const QString &label)
{
    if (!m_tags.contains(label))
        m_tags.append(label);
}

bool ReaderAccount::disableLabel(const QString &label)
{
    invalidateListings();
    bool found = m_tags.removeAll(label) > 0;
    for (SampleFeed &candidate : m_feeds)
        found = candidate.folders.removeAll(label) > 0 || found;
    const QString key = QStringLiteral("label/") + label;
    for (SampleItem &entry : m_items)
        found = entry.streams.remove(key) > 0 || found;
    return found;
}

QString ReaderAccount::canonicalStream(const QString &stream) const
{
    if (stream.startsWith(QLatin1String("user/-/")))
        return QStringLiteral("user/") + m_user.userId + stream.mid(6);
    return stream;
}

std::optional<QString> ReaderAccount::ownKey(const QString &stream) const
{
    const QString canonical = canonicalStream(stream);
    const QString own = QStringLiteral("user/") + m_user.userId + QLatin1Char('/');
    if (!canonical.startsWith(own))
        return std::nullopt;
    return canonical.mid(own.size());
}

std::optional<ReaderAccount::Membership> ReaderAccount::membership(const SampleItem &entry,
                                                                   const QString &stream) const
{
    const QString canonical = canonicalStream(stream);
    // Feed and source streams contain exactly the items from that stream, dated by crawl time.
    if (canonical.startsWith(QLatin1String("feed/"))
        || canonical.contains(QLatin1String("/source/")))
        return entry.streamId == canonical
            ? std::optional(Membership { entry.crawlUsec, {}, false })
            : std::nullopt;
    if (canonical.startsWith(QLatin1String("pop/")))
        return entry.likers.size() >= 2 ? std::optional(Membership { entry.crawlUsec, {}, false })
                                        : std::nullopt;

    const std::optional<QString> key = ownKey(canonical);
    if (!key) {
        // Another user's shared items: user/<friend>/state/com.google/broadcast.
        for (const SampleShare &share : entry.shares) {
            // A friend's broadcast stream is dated by that friend's share time and carries the
            // stream as origin.
            if (canonical
                == QStringLiteral("user/%1/state/com.google/broadcast").arg(share.friendId))
                return Membership { share.timeUsec, canonical, false };
        }
        return std::nullopt;
    }
    if (*key == StatePrefix + QLatin1String("reading-list"))
        return isSubscribed(entry.streamId)
            ? std::optional(Membership { entry.crawlUsec, {}, false })
            : std::nullopt;
    if (*key == StatePrefix + QLatin1String("broadcast-friends")) {
        if (entry.shares.isEmpty())
            return std::nullopt;
        // The last share counts as the latest, and the origin becomes that friend's broadcast
        // stream.
        const SampleShare &latest = entry.shares.last();
        return Membership {
            latest.timeUsec,
            QStringLiteral("user/%1/state/com.google/broadcast").arg(latest.friendId), false
        };
    }
    if (*key == StatePrefix + QLatin1String("broadcast-friends-comments")) {
        if (entry.comments.isEmpty())
            return std::nullopt;
        return Membership { entry.comments.last().timeUsec, {}, false };
    }
    // An explicit key wins and keeps the time it was first added, ahead of any folder label.
    if (const auto found = entry.streams.constFind(*key); found != entry.streams.cend())
        return Membership { *found, canonical, false };
    if (key->startsWith(QLatin1String("label/"))) {
        const SampleFeed *source = feed(entry.streamId);
        // Without an explicit key, a folder of the item's subscribed feed also makes it a member,
        // dated by crawl time.
        if (source && source->subscribed && source->folders.contains(key->mid(6)))
            return Membership { entry.crawlUsec, {}, false };
    }
    if (const auto gone = entry.removedStreams.constFind(*key); gone != entry.removedStreams.cend())
        return Membership { *gone, QStringLiteral("deleted/") + canonical, true };
    return std::nullopt;
}

bool ReaderAccount::isUnread(const SampleItem &entry) const
{
    return !entry.streams.contains(ReadKey);
}

int ReaderAccount::unreadCount(const QString &stream) const
{
    int count = 0;
    for (const SampleItem &entry : m_items) {
        if (!isUnread(entry))
            continue;
        const std::optional<Membership> member = membership(entry, stream);
        if (member && !member->removed)
            ++count;
    }
    return count;
}

void ReaderAccount::addStream(SampleItem &entry, const QString &key, qint64 nowUsec)
{
    invalidateListings();
    // A key already present keeps its original time; re-adding it only clears any removed record.
    if (!entry.streams.contains(key))
        entry.streams.insert(key, nowUsec);
    entry.removedStreams.remove(key);
    if (key == ReadKey) {
        // Marking an item read ends fresh and kept-unread, recording each one that was present as
        // removed at nowUsec.
        for (const char *ended : { "state/com.google/fresh", "state/com.google/kept-unread" }) {
            if (entry.streams.remove(QString::fromLatin1(ended)) > 0)
                entry.removedStreams.insert(QString::fromLatin1(ended), nowUsec);
        }
    }
}

void ReaderAccount::removeStream(SampleItem &entry, const QString &key, qint64 nowUsec)
{
    invalidateListings();
    if (entry.streams.remove(key) > 0)
        entry.removedStreams.insert(key, nowUsec);
}

int ReaderAccount::markAllAsRead(const QString &stream, qint64 tsUsec, qint64 nowUsec)
{
    int marked = 0;
    for (SampleItem &entry : m_items) {
        // Items crawled after tsUsec stay unread: with tsUsec 1000, an item crawled at 1200 is not
        // marked.
        if (!isUnread(entry) || entry.crawlUsec > tsUsec)
            continue;
        const std::optional<Membership> member = membership(entry, stream);
        if (!member || member->removed)
            continue;
        addStream(entry, ReadKey, nowUsec);
        ++marked;
    }
    return marked;
}

const ReaderAccount::StreamPostings *ReaderAccount::postings(const QString &stream) const
{
    const QString canonical = canonicalStream(stream);
    // pop/ streams are never indexed. nullptr tells them apart from a known stream with no items,
    // which gets the shared empty postings.
    if (canonical.startsWith(QLatin1String("pop/")))
        return nullptr;
    if (!m_listings)
        buildListings();
    // Function-local static, so the returned pointer outlives the call.
    static const StreamPostings none;
    const auto found = m_listings->constFind(canonical);
    return found == m_listings->cend() ? &none : &*found;
}

// One pass over the items: each item names the streams it can belong to,
// and `membership` decides, so the index and a scan cannot disagree.
void ReaderAccount::buildListings() const
{
    QHash<QString, StreamPostings> listings;
    const QString own = QStringLiteral("user/") + m_user.userId + QLatin1Char('/');
    QStringList candidates;
    for (const SampleItem &entry : m_items) {
        candidates.clear();
        // Every item is a candidate for its feed and the reading list; membership then filters
        // them, for example dropping unsubscribed feeds from the reading list.
        candidates << entry.streamId << own + StatePrefix + QLatin1String("reading-list");
        if (!entry.shares.isEmpty())
            candidates << own + StatePrefix + QLatin1String("broadcast-friends");
        if (!entry.comments.isEmpty())
            candidates << own + StatePrefix + QLatin1String("broadcast-friends-comments");
        if (const SampleFeed *source = feed(entry.streamId)) {
            for (const QString &folder : source->folders)
                candidates << own + QLatin1String("label/") + folder;
        }
        for (const QHash<QString, qint64> *keys : { &entry.streams, &entry.removedStreams }) {
            for (auto it = keys->cbegin(); it != keys->cend(); ++it)
                candidates << own + it.key();
        }
        for (const SampleShare &share : entry.shares)
            candidates << QStringLiteral("user/%1/state/com.google/broadcast").arg(share.friendId);
        // A label that is both a folder and an explicit key would otherwise be posted twice.
        candidates.removeDuplicates();
        for (const QString &stream : std::as_const(candidates)) {
            if (const std::optional<Membership> member = membership(entry, stream))
                listings[stream].oldestFirst.append({ &entry, *member });
        }
    }
    for (StreamPostings &postings : listings) {
        std::stable_sort(postings.oldestFirst.begin(), postings.oldestFirst.end(),
                         [](const Posting &a, const Posting &b) {
                             // Postings are ordered by crawl time, not by membership time. With
                             // items A(5), B(3), C(5) in generation order, oldest first is B, A, C
                             // and newest first is A, C, B.
                             return a.item->crawlUsec < b.item->crawlUsec;
                         });
        postings.newestFirst = postings.oldestFirst;
        // Newest first keeps ties in generation order, as a stable sort by
        // descending time would.
        std::stable_sort(postings.newestFirst.begin(), postings.newestFirst.end(),
                         [](const Posting &a, const Posting &b) {
                             return a.item->crawlUsec > b.item->crawlUsec;
                         });
    }
    // The listings stay cached until invalidateListings runs.
    m_listings = std::move(listings);
}

} // namespace tavik
