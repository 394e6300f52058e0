/*
 * Builds a sample ReaderAccount from a JSON seed: the user, friends, tags and feeds it lists, plus
 * any generated extra feeds, then a set number of items per feed and three notes of the user's
 * own. Generation draws its choices from one SampleRandom seeded from the options and keeps the
 * set of ids in use. Each item's age decides its read state, and the account's friends add likes,
 * shares and comments. addItemsForNewFeed runs the same steps for a feed subscribed later, seeding
 * from the feed's sort id.
 */
#include "tools/SampleAccountGenerator.h"

#include "support/JSON/SBJson.h"
#include "tools/SampleText.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSet>

#ifndef TAVIK_SAMPLE_ACCOUNT_DIR
#define TAVIK_SAMPLE_ACCOUNT_DIR ""
#endif

namespace tavik {

namespace {

// Times are in microseconds throughout, so Day is 86,400,000,000.
const qint64 Second = 1000000;
const qint64 Day = 86400 * Second;
// Items are spread over this many days; those older than 30 are read and
// locked, as the service does with old items.

QString stateKey(const char *state)
{
    return QStringLiteral("state/com.google/") + QLatin1String(state);
}

class Generation
{
public:
    Generation(ReaderAccount &account, const SampleAccountGenerator::Options &options)
        : m_account(account)
        , m_options(options)
        , m_random(options.randomSeed)
    {
        // Ids already in the account are collected first, so items added later, for a newly
        // subscribed feed, never reuse one.
        for (const SampleItem &item : account.items())
            m_ids.insert(item.id);
    }

    void feedItems(const SampleFeed &feed, const QString &kind, int feedNumber);
    void notes();

private:
    qint64 uniqueId();
    void addStates(SampleItem &item, qint64 ageUsec);
    void addSocial(SampleItem &item);

    ReaderAccount &m_account;
    // A reference to the caller's Options, which must outlive the Generation.
    const SampleAccountGenerator::Options &m_options;
    SampleRandom m_random;
    QSet<qint64> m_ids;
    int m_comments = 0;
};

qint64 Generation::uniqueId()
{
    // Draws until an unused id appears, recording it so later draws in the same Generation skip it
    // too.
    for (;;) {
        const qint64 id = qint64(m_random.next());
        if (!m_ids.contains(id)) {
            m_ids.insert(id);
            return id;
        }
    }
}

void Generation::feedItems(const SampleFeed &feed, const QString &kind, int feedNumber)
{
    const int count = m_options.itemsPerFeed;
    for (int k = 0; k < count; ++k) {
        SampleItem item;
        item.id = uniqueId();
        item.streamId = feed.streamId;
        item.originTitle = feed.title;
        item.originHtmlUrl = feed.htmlUrl;
        item.title = SampleText::title(m_random);
        // Items are spaced evenly back over spanDays, then each gets up to an hour of jitter and
        // each feed 61 seconds per feed number: with 30 items over 30 days, item 10 is about ten
        // days old.
        const qint64 age = qint64(k) * m_options.spanDays * Day / qMax(1, count)
            + m_random.below(3600) * Second + feedNumber * 61 * Second;
        item.crawlUsec = m_options.nowUsec - age;
        // The link is the feed's site, the crawl month as yyyy/MM/, a slug of the title and
        // ".html".
        item.link = feed.htmlUrl
            + QDateTime::fromMSecsSinceEpoch(item.crawlUsec / 1000, Qt::UTC)
                  .toString(QStringLiteral("yyyy/MM/"))
            + SampleText::slug(item.title) + QStringLiteral(".html");
        item.author = m_random.chance(15) ? QString() : SampleText::author(m_random);
        item.body = SampleText::htmlBody(m_random, feed.htmlUrl, (feedNumber + k) % 8);
        // A few picture-service links per photo feed, every tenth item.
        if (kind == QLatin1String("photo") && k % 10 == 3)
            item.body += SampleText::photoPageParagraph(k / 10, quint32(item.id & 0xffffff));
        // Only the summary kind marks the body as a summary; podcast, photo and video differ only
        // in their enclosures.
        item.bodyIsSummary = kind == QLatin1String("summary");
        if (kind == QLatin1String("podcast"))
            item.enclosures.append(
                { feed.htmlUrl + QStringLiteral("episodes/%1.mp3").arg(count - k),
                  QStringLiteral("audio/mpeg"), 1000000 + m_random.below(50000000) });
        else if (kind == QLatin1String("photo") && m_random.chance(40))
            item.enclosures.append(
                { feed.htmlUrl + QStringLiteral("photos/%1.jpg").arg(item.id & 0xffff),
                  QStringLiteral("image/jpeg"), 20000 + m_random.below(400000) });
        else if (kind == QLatin1String("video") && m_random.chance(50))
            item.enclosures.append({ feed.htmlUrl + QStringLiteral("films/%1.swf").arg(k),
                                     QStringLiteral("application/x-shockwave-flash"), 0 });
        // States are set before social data, so the user's own like comes first in likers.
        addStates(item, age);
        addSocial(item);
        m_account.addItem(item);
    }
}

void Generation::addStates(SampleItem &item, qint64 ageUsec)
{
    const qint64 now = m_options.nowUsec;
    // Later state changes fall one minute to just over two hours after the crawl, but never after
    // now.
    const qint64 later = qMin(now, item.crawlUsec + (60 + m_random.below(7200)) * Second);
    const int ageDays = int(ageUsec / Day);
    // Whole days of age pick one state: 30 or more is read and locked; otherwise the read chance
    // grows by 3 per day, and items left unread are fresh under three days old and sometimes kept
    // unread after.
    if (ageDays >= 30) {
        item.readStateLocked = true;
        item.streams.insert(stateKey("read"), later);
    } else if (m_random.chance(15 + ageDays * 3)) {
        item.streams.insert(stateKey("read"), later);
        if (m_random.chance(8))
            item.streams.insert(stateKey("tracking-item-link-used"), later);
    } else if (ageDays < 3) {
        // fresh is dated at the crawl itself.
        item.streams.insert(stateKey("fresh"), item.crawlUsec);
    } else if (m_random.chance(2)) {
        item.streams.insert(stateKey("kept-unread"), later);
    }
    if (m_random.chance(3))
        item.streams.insert(stateKey("starred"), later);
    if (m_random.chance(2))
        item.streams.insert(stateKey("broadcast"), later);
    if (m_random.chance(3)) {
        item.streams.insert(stateKey("like"), later);
        item.likers.append(m_account.user().userId);
    }
    // The seed's tags, on a few items each.
    const QStringList labels = m_account.labels();
    // Only labels that are not folders, the tags, are put on items.
    for (const QString &label : labels) {
        if (!m_account.isFolder(label) && m_random.chance(2))
            item.streams.insert(QStringLiteral("label/") + label, later);
    }
}

void Generation::addSocial(SampleItem &item)
{
    const QList<SampleFriend> &friends = m_account.friends();
    if (friends.isEmpty())
        return;
    // Friends act an hour after the crawl, capped at now, but never before friendsActFromUsec; for
    // a newly subscribed feed that equals now, so all its friend activity is dated at
    // subscription.
    const qint64 later = qMax(qMin(m_options.nowUsec, item.crawlUsec + 3600 * Second),
                              m_options.friendsActFromUsec);
    if (m_random.chance(5)) {
        const int likers = 1 + m_random.below(3);
        for (int i = 0; i < likers; ++i) {
            // A friend may be drawn twice; the contains check keeps each liker once, so an item
            // can have fewer likers than were drawn.
            const QString id = friends[m_random.below(int(friends.size()))].userId;
            if (!item.likers.contains(id))
                item.likers.append(id);
        }
    }
    if (m_random.chance(2)) {
        const SampleFriend &sharer = friends[m_random.below(int(friends.size()))];
        item.shares.append({ sharer.userId, later });
        if (m_random.chance(50))
            item.annotations.append({ sharer.userId, sharer.name, SampleText::comment(m_random) });
    }
    if (m_random.chance(1)) {
        const int comments = 1 + m_random.below(3);
        for (int i = 0; i < comments; ++i) {
            const SampleFriend &author = friends[m_random.below(int(friends.size()))];
            // Comment ids are "c" plus a counter kept by this Generation, starting at c1; comments
            // on one item are a minute apart.
            item.comments.append({ QStringLiteral("c%1").arg(++m_comments), author.userId,
                                   author.name, SampleText::comment(m_random),
                                   later + i * 60 * Second });
        }
    }
}

void Generation::notes()
{
    const SampleUser &user = m_account.user();
    // Three notes, two, four and six days old; only the six-day-old one is not broadcast.
    for (int n = 0; n < 3; ++n) {
        SampleItem note;
        note.id = uniqueId();
        note.streamId = QStringLiteral("user/%1/source/com.google/post").arg(user.userId);
        note.originTitle = QStringLiteral("%1's notes").arg(user.name);
        note.originHtmlUrl = QStringLiteral("http://www.example.com/reader/shared/") + user.userId;
        note.title = SampleText::title(m_random);
        note.link = note.originHtmlUrl + QStringLiteral("/note/%1").arg(n);
        note.author = user.name;
        note.body = QStringLiteral("<p>%1</p>").arg(SampleText::comment(m_random));
        note.crawlUsec = m_options.nowUsec - (n + 1) * 2 * Day;
        // Notes carry created, so item/delete accepts them, and they start read.
        for (const char *state : { "created", "post", "read" })
            note.streams.insert(stateKey(state), note.crawlUsec);
        if (n != 2)
            note.streams.insert(stateKey("broadcast"), note.crawlUsec);
        m_account.addItem(note);
    }
}

SampleFeed feedFromSeed(const QVariantMap &seed)
{
    SampleFeed feed;
    // The seed's url follows "feed/" in the stream id, and the sort id is derived from that stream
    // id.
    feed.streamId = QStringLiteral("feed/") + seed.value(QStringLiteral("url")).toString();
    feed.title = seed.value(QStringLiteral("title")).toString();
    feed.htmlUrl = seed.value(QStringLiteral("site")).toString();
    feed.folders = seed.value(QStringLiteral("folders")).toStringList();
    feed.sortId = ReaderAccount::sortIdFor(feed.streamId);
    return feed;
}

} // namespace

QString SampleAccountGenerator::defaultSeedFolder()
{
    return QStringLiteral(TAVIK_SAMPLE_ACCOUNT_DIR);
}

std::unique_ptr<ReaderAccount> SampleAccountGenerator::fromSeedFolder(const QString &folder,
                                                                      const Options &options)
{
    QFile file(QDir(folder).filePath(QStringLiteral("feeds.json")));
    // A missing file or JSON that is not an object gives nullptr rather than an empty account.
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    const QVariant seed = JSONValue(file.readAll());
    if (seed.typeId() != QMetaType::QVariantMap)
        return nullptr;
    return fromSeed(seed.toMap(), options);
}

std::unique_ptr<ReaderAccount> SampleAccountGenerator::fromSeed(const QVariantMap &seed,
                                                                const Options &given)
{
    Options options = given;
    // nowUsec 0 means the current time, converted from milliseconds.
    if (options.nowUsec == 0)
        options.nowUsec = QDateTime::currentMSecsSinceEpoch() * 1000;
    auto account = std::make_unique<ReaderAccount>();
    const QVariantMap user = seed.value(QStringLiteral("user")).toMap();
    account->user() = { user.value(QStringLiteral("id")).toString(),
                        user.value(QStringLiteral("name")).toString(),
                        user.value(QStringLiteral("email")).toString() };
    for (const QVariant &entry : seed.value(QStringLiteral("friends")).toList()) {
        const QVariantMap person = entry.toMap();
        account->friends().append({ person.value(QStringLiteral("id")).toString(),
                                    person.value(QStringLiteral("name")).toString(),
                                    person.value(QStringLiteral("location")).toString() });
    }
    // Tags are registered before any items are generated, since addStates reads the account's
    // labels.
    for (const QString &tag : seed.value(QStringLiteral("tags")).toStringList())
        account->addTag(tag);

    QList<QPair<SampleFeed, QString>> feeds;
    for (const QVariant &entry : seed.value(QStringLiteral("feeds")).toList()) {
        const QVariantMap description = entry.toMap();
        feeds.append(
            { feedFromSeed(description), description.value(QStringLiteral("kind")).toString() });
    }
    // Extra feeds spread over ten folders by n % 10 and have no kind, so they get plain items:
    // feed 13 lands in "Folder 3".
    for (int n = 0; n < options.extraFeeds; ++n) {
        SampleFeed feed;
        feed.htmlUrl = QStringLiteral("http://feed%1.example.net/").arg(n);
        feed.streamId = QStringLiteral("feed/") + feed.htmlUrl + QStringLiteral("rss.xml");
        feed.title = QStringLiteral("Generated feed %1").arg(n);
        feed.folders = { QStringLiteral("Folder %1").arg(n % 10) };
        feed.sortId = ReaderAccount::sortIdFor(feed.streamId);
        feeds.append({ feed, QString() });
    }
    // All feeds are in the account before any item is generated.
    for (const auto &feed : feeds)
        account->feeds().append(feed.first);

    Generation generation(*account, options);
    // A feed's index is its feed number, which offsets its item times by 61 seconds each and
    // shifts its bodies.
    for (qsizetype n = 0; n < feeds.size(); ++n)
        generation.feedItems(feeds[n].first, feeds[n].second, int(n));
    // Notes come last, after every feed's items.
    generation.notes();
    return account;
}

std::unique_ptr<ReaderAccount> SampleAccountGenerator::sampleAccount(qint64 nowUsec)
{
    Options options;
    options.nowUsec = nowUsec;
    return fromSeedFolder(defaultSeedFolder(), options);
}

void SampleAccountGenerator::addItemsForNewFeed(ReaderAccount &account, const SampleFeed &feed,
                                                int count, qint64 nowUsec,
                                                std::optional<int> feedNumber)
{
    Options options;
    options.itemsPerFeed = count;
    options.nowUsec = nowUsec;
    // The feed's sort id read as hex seeds the random draws, so they depend on the feed's stream
    // id.
    options.randomSeed = ReaderAccount::sortIdFor(feed.streamId).toULongLong(nullptr, 16);
    options.friendsActFromUsec = nowUsec;
    Generation(account, options)
        .feedItems(feed, QString(), feedNumber.value_or(int(account.feeds().size())));
}

std::unique_ptr<ReaderAccount> SampleAccountGenerator::largeAccount(int feeds, int itemsPerFeed,
                                                                    qint64 nowUsec)
{
    QFile file(QDir(defaultSeedFolder()).filePath(QStringLiteral("feeds.json")));
    QVariantMap seed;
    if (file.open(QIODevice::ReadOnly))
        seed = JSONValue(file.readAll()).toMap();
    // The seed's user, friends and tags are kept and its feeds dropped, so the account holds only
    // generated feeds; without a readable file the seed is empty.
    seed.remove(QStringLiteral("feeds"));
    Options options;
    options.itemsPerFeed = itemsPerFeed;
    options.extraFeeds = feeds;
    options.nowUsec = nowUsec;
    return fromSeed(seed, options);
}

} // namespace tavik
