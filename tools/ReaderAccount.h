#pragma once

#include "tools/SampleRecords.h"

#include <QHash>
#include <QList>
#include <functional>
#include <optional>

namespace tavik {

// The whole account the stand-in serves, in memory: user, friends, feeds,
// folders and tags, items and their states. Streams are named as the
// service names them ("feed/...", "user/-/state/com.google/read",
// "user/<id>/label/News", "user/<friend>/state/com.google/broadcast",
// "pop/topic/top/language/en"); "user/-/" stands for the user's own id.
class ReaderAccount
{
public:
    // How an item belongs to one stream.
    struct Membership
    {
        qint64 timeUsec = 0;
        // The stream as the item's direct stream id, with real user ids
        // ("deleted/" in front for a stream it left); empty when the stream
        // is not a direct one (a feed, the reading list, a folder).
        QString directStream;
        bool removed = false;
    };

    SampleUser &user() { return m_user; }
    const SampleUser &user() const { return m_user; }
    QList<SampleFriend> &friends() { return m_friends; }
    const QList<SampleFriend> &friends() const { return m_friends; }
    const SampleFriend *friendById(const QString &userId) const;

    // Items, in generation order.
    const QList<SampleItem> &items() const { return m_items; }
    SampleItem *item(qint64 id);
    const SampleItem *item(qint64 id) const;
    void addItem(const SampleItem &item);
    bool removeItem(qint64 id);

    // Feeds are never removed (unsubscribing clears `subscribed`), so that
    // items keep their origin; append only, or reordered by orderFeeds.
    QList<SampleFeed> &feeds() { return m_feeds; }
    const QList<SampleFeed> &feeds() const { return m_feeds; }
    SampleFeed *feed(const QString &streamId);
    const SampleFeed *feed(const QString &streamId) const;
    bool isSubscribed(const QString &feedStreamId) const;
    // A feed subscribed to from now on, in no folder.
    void addFeed(const QString &streamId, const QString &title, const QString &htmlUrl);
    // Puts the feeds in the order `before` gives, ties as they were: the
    // order the subscription list and the folders' orderings show. Answers
    // whether the order changed.
    bool orderFeeds(const std::function<bool(const SampleFeed &, const SampleFeed &)> &before);

    // Label names: folders (on feeds) and tags (on items), sorted.
    QStringList labels() const;
    bool isFolder(const QString &label) const;
    QString labelStream(const QString &label) const; // user/<id>/label/<name>
    // The label named by a label stream id ("user/-/label/X" or with the id).
    std::optional<QString> labelOf(const QString &stream) const;
    // A stable 8-hex-digit sort id for any name.
    static QString sortIdFor(const QString &name);
    void addTag(const QString &label);
    // Removes the label from every feed and item.
    bool disableLabel(const QString &label);

    // "user/-/..." with the user's own id in place of "-".
    QString canonicalStream(const QString &stream) const;
    std::optional<Membership> membership(const SampleItem &item, const QString &stream) const;
    bool isUnread(const SampleItem &item) const;
    int unreadCount(const QString &stream) const;

    // Own-stream edits, keyed as SampleItem::streams ("state/com.google/read").
    // Marking read also ends "fresh" and "kept-unread", as the service does.
    void addStream(SampleItem &item, const QString &key, qint64 nowUsec);
    void removeStream(SampleItem &item, const QString &key, qint64 nowUsec);
    // Own-stream key of a stream id ("user/-/state/com.google/read" ->
    // "state/com.google/read"); nothing for other users' or non-user streams.
    std::optional<QString> ownKey(const QString &stream) const;

    // Marks read every unread item of `stream` crawled at or before `tsUsec`;
    // answers how many.
    int markAllAsRead(const QString &stream, qint64 tsUsec, qint64 nowUsec);

    // The members of one stream as `membership` gives them, in both listing
    // orders (crawl time, ties in generation order). A real service answers
    // listings from an index; without one every listing request would scan
    // every item, and a benchmark against the stand-in would mostly measure
    // that scan. Null for streams the index does not cover ("pop/..."),
    // which callers answer by a scan.
    struct Posting
    {
        const SampleItem *item = nullptr;
        Membership membership;
    };
    struct StreamPostings
    {
        QList<Posting> newestFirst;
        QList<Posting> oldestFirst;
    };
    const StreamPostings *postings(const QString &stream) const;
    // Drops the index. The account's own edits call it; changes made through
    // the mutable accessors (feeds(), item(), user()) must call it too, as
    // the service does after every write and every withState.
    void invalidateListings() const { m_listings.reset(); }

private:
    void buildListings() const;

    SampleUser m_user;
    QList<SampleFriend> m_friends;
    QList<SampleItem> m_items;
    QHash<qint64, qsizetype> m_index;
    QList<SampleFeed> m_feeds;
    QStringList m_tags;
    // Feeds are appended, so a size check tells a stale index; orderFeeds
    // clears it.
    mutable QHash<QString, qsizetype> m_feedIndex;
    mutable std::optional<QHash<QString, StreamPostings>> m_listings;
};

} // namespace tavik
