/*
 * Runs the real client against a local ReaderService built from the sample account and reads every
 * reply with the real parsers, then compares the results with a second copy of the same account.
 * The fixture's SetUp starts the service, points every endpoint variable at its origin and signs
 * in with a token the service issued, so each test can call the connector directly. Helpers build
 * the user's own stream names, find an item by a predicate and fetch one Atom page through
 * GetPosts. The tests cover subscription, unread, folder and tag lists, search and likers, id
 * lists and state changes, Atom streams, and item contents in both Atom and JSON.
 */
#include "data/parsers/ItemDetailsParser.h"
#include "data/parsers/PostsParser.h"
#include "data/parsers/PrefsParser.h"
#include "data/parsers/SearchParser.h"
#include "data/parsers/SubscriptionParser.h"
#include "data/parsers/TagListParser.h"
#include "data/parsers/UnreadParser.h"
#include "data/reader/GetPosts.h"
#include "data/reader/ReaderConstants.h"
#include "data/reader/TagList.h"
#include "data/reader/UnreadCounts.h"
#include "data/records/SubscriptionObject.h"
#include "tests/data/ReaderClientFixture.h"
#include "tools/ReaderItemId.h"
#include "tools/ReaderService.h"
#include "tools/SampleAccountGenerator.h"

#include <QSet>

// Every reply the client parses, fetched by the real client from the stand-in
// reader service and read by the real parsers: the stand-in and the parsers
// must agree on more than each one's own tests can show.

namespace tavik::test {
namespace {

class ReaderParsersRoundTrip : public ReaderClientTest
{
protected:
    // A fixed moment rather than the clock, because SetUp builds the account twice and both copies
    // have to come out alike.
    static constexpr qint64 Now = 1700000000LL * 1000000;

    void SetUp() override
    {
        // The base fixture's SetUp runs before anything here uses signIn() or m_connector, which
        // that fixture provides.
        ReaderClientTest::SetUp();
        // The same seed and moment give the stand-in's account again, to
        // compare the parsed replies with.
        m_expected = SampleAccountGenerator::sampleAccount(Now);
        // A fatal failure in SetUp skips the test body, so no test runs without an expected
        // account.
        ASSERT_TRUE(m_expected);
        // The service holds its own account object, separate from m_expected, so any writes the
        // tests send leave the expected copy untouched.
        m_service = std::make_unique<ReaderService>(SampleAccountGenerator::sampleAccount(Now));
        ASSERT_TRUE(m_service->start());
        const QByteArray origin = m_service->url("/").toString(QUrl::RemovePath).toUtf8();
        for (const char *name : EndpointVariables)
            qputenv(name, origin);
        // issueTokens() returns a pair, and its second part becomes the access token, so requests
        // carry a token this service issued.
        signIn()->setAccessToken(m_service->issueTokens().second);
        m_userId = m_expected->user().userId;
        // The shared parser is wired to the signed-in connector before any test parses with it.
        m_parser.setGoogcon(&m_connector);
    }

    QString own(const QString &rest) const
    {
        // Builds a stream name of the user's own: own("label/News") gives "user/<id>/label/News"
        // with the sample user's id.
        return QStringLiteral("user/%1/").arg(m_userId) + rest;
    }

    // The first item of the account that `wanted` accepts, as the client names it.
    QString fullIdOf(const std::function<bool(const SampleItem &)> &wanted) const
    {
        // Items are scanned in the account's order and the first match wins; an empty string means
        // nothing matched, which every caller asserts against.
        for (const SampleItem &item : m_expected->items()) {
            if (wanted(item))
                return ReaderItemId::atomId(item.id);
        }
        return {};
    }

    // A page of 20 items, as the article list asks for it.
    QList<ArticlePtr> atomStream(const QString &streamId)
    {
        GetPosts posts;
        posts.setGoogcon(&m_connector);
        // The count is sent as the text "20" and the continuation is empty, so this always fetches
        // the first page.
        return m_parser.parseXML(posts.getPosts(streamId, QStringLiteral("20"), QString()));
    }

    std::unique_ptr<ReaderAccount> m_expected;
    std::unique_ptr<ReaderService> m_service;
    QString m_userId;
    // One parser serves every test of the fixture; filterVia() is read from it after a parse.
    PostsParser m_parser;
};

TEST_F(ReaderParsersRoundTrip, listsGiveEverySubscriptionCountTagAndFolderOrder)
{
    // The connector has to learn the same user id that the account holds, or every own() name
    // below would be wrong.
    ASSERT_EQ(m_connector.selfUserID(), m_userId);

    const QList<SubscriptionObjectPtr> subscriptions
        = SubscriptionParser().parseXML(m_connector.getSubscriptionList());
    // There is one parsed subscription for each feed; indexing them by idname lets a feed be found
    // by its stream id.
    ASSERT_EQ(subscriptions.size(), m_expected->feeds().size());
    QHash<QString, SubscriptionObjectPtr> byId;
    for (const SubscriptionObjectPtr &subscription : subscriptions)
        byId.insert(subscription->idname(), subscription);
    const SubscriptionObjectPtr weekly
        = byId.value(QStringLiteral("feed/http://osweekly.example.net/rss"));
    ASSERT_TRUE(weekly);
    EXPECT_EQ(weekly->title(), QStringLiteral("Open Source Weekly"));
    EXPECT_EQ(weekly->cats(),
              (QStringList { own(QStringLiteral("label/Technology")),
                             own(QStringLiteral("label/News")) }));
    // Both this title and this feed id hold & or ?, which must survive the reply and the parser.
    EXPECT_EQ(
        byId.value(QStringLiteral("feed/http://citydesk.example.com/feeds/all?format=rss&lang=en"))
            ->title(),
        QStringLiteral("City Desk & Weather"));

    UnreadCounts unreadFetcher(&m_connector);
    const QMap<QString, QString> counts = UnreadParser().parseXML(unreadFetcher.getUnreadCounts());
    // Each feed's count arrives as text and is turned into an int to match the account's unread
    // count; a missing feed reads as 0.
    for (const SampleFeed &feed : m_expected->feeds()) {
        EXPECT_EQ(counts.value(feed.streamId).toInt(), m_expected->unreadCount(feed.streamId))
            << feed.streamId.toStdString();
    }
    // The reading-list total is only checked to be positive.
    EXPECT_GT(counts.value(own(QStringLiteral("state/com.google/reading-list"))).toInt(), 0);

    // Each folder's order is its subscriptions' sort ids, and the root's
    // order puts the folders first in the tag list.
    const QString prefs = m_connector.getFoldersOrder();
    // The order for a folder is a run of 8-character sort ids; for example, 24 characters split
    // into three ids.
    const QString newsOrder = PrefsParser().parseXML(prefs, QStringLiteral("/label/News"));
    QStringList newsSortIds;
    for (qsizetype at = 0; at + 8 <= newsOrder.size(); at += 8)
        newsSortIds.append(newsOrder.mid(at, 8));
    QStringList expectedNews;
    for (const SubscriptionObjectPtr &subscription : subscriptions) {
        if (subscription->cats().contains(own(QStringLiteral("label/News"))))
            expectedNews.append(subscription->sortId());
    }
    // Together with the loop bound, this catches a trailing piece shorter than 8 characters, which
    // the loop would otherwise drop silently.
    EXPECT_EQ(newsOrder.size(), newsSortIds.size() * 8);
    // The News order must list the News subscriptions in the same order the subscription list
    // gives them.
    EXPECT_EQ(newsSortIds, expectedNews);

    const QString rootOrder
        = PrefsParser().parseXML(prefs, QStringLiteral("/state/com.google/root"));
    ASSERT_FALSE(rootOrder.isEmpty());
    TagList tagFetcher(&m_connector);
    // TagListParser is given the root order, so the tags it returns follow that order.
    const QStringList tags = TagListParser().parseXML(tagFetcher.getTagList(), rootOrder);
    ASSERT_GE(tags.size(), 5);
    QStringList folders;
    for (const QString &label : m_expected->labels()) {
        if (m_expected->isFolder(label))
            folders.append(own(QStringLiteral("label/") + label));
    }
    // Only the set of the first folders.size() tags is compared, so the folders must lead but
    // their order among themselves isn't checked.
    EXPECT_EQ(QSet<QString>(tags.begin(), tags.begin() + folders.size()),
              QSet<QString>(folders.begin(), folders.end()));
    // Besides the folders, the list must hold the Read later label and the starred state.
    EXPECT_TRUE(tags.contains(own(QStringLiteral("label/Read later"))));
    EXPECT_TRUE(tags.contains(own(QStringLiteral("state/com.google/starred"))));
}

TEST_F(ReaderParsersRoundTrip, searchAndLikersName)
{
    // Search replies are parsed into item ids, and each one must be a plain decimal number.
    const QStringList found
        = SearchParser().parseXML(m_connector.getIDSForSearch(QStringLiteral("harbour")));
    ASSERT_FALSE(found.isEmpty());
    for (const QString &id : found) {
        bool decimal = false;
        // toLongLong sets decimal only when the whole id parses in base 10.
        id.toLongLong(&decimal);
        EXPECT_TRUE(decimal) << id.toStdString();
    }

    // An item liked by a friend who tells no location.
    const QString quietFriend = QStringLiteral("10345678901234567890");
    const QString liked
        = fullIdOf([&](const SampleItem &item) { return item.likers.contains(quietFriend); });
    ASSERT_FALSE(liked.isEmpty());
    // The liker who gives no location must parse with an empty location; the match rests on Liker
    // equality over all three fields.
    const QList<Liker> likers = SearchParser().parseLikers(m_connector.getLikesForPost(liked));
    EXPECT_TRUE(likers.contains(
        Liker { quietFriend, QStringLiteral("Dmitri Ivanov"), QStringLiteral("") }));
}

TEST_F(ReaderParsersRoundTrip, idListsAndStateChangesTellOwnSharesFromFriends)
{
    // Reading list minus read gives the unread ids. Asking for 50 and expecting exactly 50 needs
    // the account to hold at least that many unread items.
    const QList<ItemIdRecord> unread = m_parser.parseIDsFromJSON(m_connector.getIDsForFeedAsJSON(
        QStringLiteral("s=user/-/state/com.google/reading-list&xt=user/-/state/com.google/read&"),
        QStringLiteral("0"), QStringLiteral("50")));
    ASSERT_EQ(unread.size(), 50);
    for (const ItemIdRecord &record : unread) {
        // Each returned id is decimal and names an item of the account, and it carries a timestamp
        // and a direct stream.
        EXPECT_TRUE(m_expected->item(record.genericID.toLongLong()) != nullptr);
        EXPECT_FALSE(record.timestamp.isEmpty());
        EXPECT_FALSE(record.directStreamId.isEmpty());
    }
    const auto starred = std::count_if(
        m_expected->items().begin(), m_expected->items().end(), [](const SampleItem &item) {
            return item.streams.contains(QStringLiteral("state/com.google/starred"));
        });
    // With a cap of 10000, the list isn't cut short for any account with fewer starred items, so
    // the sizes must match.
    EXPECT_EQ(m_connector
                  .getJSONIDsForFeed(QStringLiteral("s=user/-/state/com.google/starred&"),
                                     QStringLiteral("0"), QStringLiteral("10000"))
                  .size(),
              starred);

    // Four state streams are asked for in one request; each change names its action, and the
    // changes are counted by action below.
    const QList<StateChange> changes = m_parser.parseStateChanges(m_connector.getIDsForFeed(
        QStringLiteral("s=user/-/state/com.google/read&s=user/-/state/com.google/starred&s=user/-/"
                       "state/com.google/broadcast&s=user/-/state/com.google/broadcast-friends&"),
        QStringLiteral("0"), QStringLiteral("3000")));
    QHash<QString, int> actions;
    for (const StateChange &change : changes)
        ++actions[change.action];
    for (const char *action : { "read", "starred", "broadcast", "broadcast-friends" })
        EXPECT_GT(actions.value(QString::fromLatin1(action)), 0) << action;
    int ownShares = 0, friendsShares = 0;
    for (const SampleItem &item : m_expected->items()) {
        ownShares += int(item.streams.contains(QStringLiteral("state/com.google/broadcast")));
        friendsShares += int(!item.shares.isEmpty());
    }
    // These are upper bounds only: a state list may not report more shares of either kind than the
    // account marks.
    EXPECT_LE(actions.value(QStringLiteral("broadcast")), ownShares);
    EXPECT_LE(actions.value(QStringLiteral("broadcast-friends")), friendsShares);
}

TEST_F(ReaderParsersRoundTrip, atomStreamsCarryLabelsSharesAndEnclosures)
{
    const QList<ArticlePtr> reading
        = atomStream(QStringLiteral("user/-/state/com.google/reading-list"));
    // A full first page means the reading list holds at least 20 items.
    ASSERT_EQ(reading.size(), 20);
    EXPECT_FALSE(reading.first()->contid().isEmpty());
    EXPECT_FALSE(reading.first()->title().isEmpty());
    EXPECT_TRUE(reading.first()->sourceID().startsWith(QLatin1String("feed/")));

    // Articles from a label stream carry the bare label name, and the reading-list state never
    // shows up as a label.
    for (const ArticlePtr &article : atomStream(QStringLiteral("user/-/label/Read later"))) {
        EXPECT_TRUE(article->labels()->toList().contains(QStringLiteral("Read later")));
        EXPECT_FALSE(article->labels()->toList().contains(QStringLiteral("reading-list")));
    }

    // Friends' shares: kept for their via link; shared only where the user
    // shared the item too (the sample data may pick an item for both).
    QSet<QString> sharedByUser;
    for (const SampleItem &item : m_expected->items()) {
        if (item.streams.contains(QStringLiteral("state/com.google/broadcast")))
            sharedByUser.insert(ReaderItemId::atomId(item.id));
    }
    const QList<ArticlePtr> friends
        = atomStream(QStringLiteral("user/-/state/com.google/broadcast-friends"));
    ASSERT_FALSE(friends.isEmpty());
    // The parser reports filterVia() as on after reading the friends' stream, which is why
    // friends' shares are kept.
    EXPECT_TRUE(m_parser.filterVia());
    for (const ArticlePtr &article : friends) {
        EXPECT_TRUE(article->broadcastFriends());
        // shared() must follow whether the user also shared the same item, whatever the friend
        // did.
        EXPECT_EQ(article->shared(), sharedByUser.contains(article->postID()))
            << article->postID().toStdString();
        EXPECT_TRUE(
            article->foreignBroadcast().endsWith(QLatin1String("/state/com.google/broadcast")));
        // The foreign broadcast ends like a broadcast stream but never holds the user's own id, so
        // it names another user's stream.
        EXPECT_FALSE(article->foreignBroadcast().contains(m_userId));
    }

    for (const ArticlePtr &article :
         atomStream(QStringLiteral("feed/http://byte.example.com/podcast.xml"))) {
        // Every podcast article has an enclosure, and its first key in map order ends in .mp3.
        EXPECT_TRUE(article->hasEnclosures());
        EXPECT_TRUE(article->enclosures()->toMap().firstKey().endsWith(QLatin1String(".mp3")));
    }

    QStringList photoEnclosures;
    for (const ArticlePtr &article :
         atomStream(QStringLiteral("feed/http://gadgets.example.org/index.rss"))) {
        for (const QString &name : article->enclosures()->toMap().keys()) {
            if (name.startsWith(QLatin1String("twitpic_"))
                || name.startsWith(QLatin1String("tweetphoto_")))
                photoEnclosures.append(name);
        }
    }
    // Across the gadgets feed, exactly two enclosure names carry one of the two photo-service
    // prefixes checked above.
    EXPECT_EQ(photoEnclosures.size(), 2) << photoEnclosures.join(u' ').toStdString();
}

TEST_F(ReaderParsersRoundTrip, itemContentsTellOwnSharesFromFriendsInAtomAndJson)
{
    const QString ownShare = QStringLiteral("state/com.google/broadcast");
    // One item is shared only by a friend and one only by the user, so each article has exactly
    // one of the two share flags set.
    const QString byFriend = fullIdOf([&](const SampleItem &item) {
        return !item.shares.isEmpty() && !item.streams.contains(ownShare);
    });
    const QString byUser = fullIdOf([&](const SampleItem &item) {
        return item.shares.isEmpty() && item.streams.contains(ownShare);
    });
    ASSERT_FALSE(byFriend.isEmpty());
    ASSERT_FALSE(byUser.isEmpty());
    // Ids from fullIdOf are full item ids that start with kItemIdPrefix, the form both fetches
    // take.
    EXPECT_TRUE(byFriend.startsWith(kItemIdPrefix));

    GetPosts posts;
    posts.setGoogcon(&m_connector);
    const QList<ArticlePtr> atom = m_parser.parseXML(
        posts.getPostsDataForIDs(QStringLiteral("i=%1&i=%2&").arg(byFriend, byUser)));
    // An empty optional means no list came back, so has_value() is asserted before the list is
    // used.
    const std::optional<QList<ArticlePtr>> json = m_connector.getItemDetails({ byFriend, byUser });
    ASSERT_EQ(atom.size(), 2);
    ASSERT_TRUE(json.has_value());
    ASSERT_EQ(json->size(), 2);

    // The same checks run on both forms: item 0 is the friend's share and item 1 the user's, so
    // both paths must keep the request order.
    const auto expectShares = [&](const QList<ArticlePtr> &articles) {
        EXPECT_EQ(articles[0]->postID(), byFriend);
        EXPECT_TRUE(articles[0]->broadcastFriends());
        EXPECT_FALSE(articles[0]->shared());
        EXPECT_EQ(articles[1]->postID(), byUser);
        EXPECT_FALSE(articles[1]->broadcastFriends());
        EXPECT_TRUE(articles[1]->shared());
    };
    {
        SCOPED_TRACE("atom");
        expectShares(atom);
    }
    {
        SCOPED_TRACE("json");
        expectShares(*json);
    }
    // Apart from the share flags, the two forms must agree on title, source, link and published
    // second.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(atom[i]->title(), (*json)[i]->title());
        EXPECT_EQ(atom[i]->sourceID(), (*json)[i]->sourceID());
        EXPECT_EQ(atom[i]->linkurl(), (*json)[i]->linkurl());
        // The Atom form gives the crawl time to the millisecond, JSON in seconds.
        EXPECT_EQ(atom[i]->published().toSecsSinceEpoch(),
                  (*json)[i]->published().toSecsSinceEpoch());
    }
}

} // namespace
} // namespace tavik::test
