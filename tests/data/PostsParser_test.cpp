/*
 * Tests PostsParser, which turns an Atom reply from the reader service into Article records:
 * fields, category flags and labels, dates, enclosures, image caching, the friends' stream filter,
 * item filtering, broken replies, and the streaming reader measured against the whole-tree one.
 * Most tests build a reply with atomWithEntry() and parse it with parseAtom(), which gives the
 * parser a StubServiceClient so its calls for the own user id and its continuation resets can be
 * counted. readReply() returns a Reading with the articles read and whether the reply was whole,
 * while parseXML() returns articles only for whole replies. parseXMLFromTree() is the reference,
 * and streamed records are compared with it field for field through articleFields().
 */
#include "data/parsers/PostsParser.h"
#include "data/reader/ReaderConstants.h"
#include "data/records/ArtAnnotation.h"
#include "data/records/ArtComment.h"
#include "platform/UserDefaults.h"
#include "tests/common/CapturingLogger.h"
#include "tests/data/ArticleFields.h"
#include "tests/data/ParserFixtures.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace tavik;
using tavik::test::parserFixture;
using tavik::test::RecordingImageCache;
using tavik::test::StubServiceClient;

namespace {

// The own user id handed to the stub, so state categories under user/12345 count as the reader's
// own.
const char *const kOwnId = "12345";

// A fresh stub per call keeps the counters from carrying over between parses. The stub lives only
// for this parse, and callers read only the returned articles.
QList<ArticlePtr> parseAtom(const QByteArray &reply, const char *selfId = kOwnId)
{
    StubServiceClient client(QString::fromLatin1(selfId));
    PostsParser parser;
    parser.setGoogcon(&client);
    return parser.parseXML(reply);
}

// A reply of one entry, with the feed's namespaces declared.
QByteArray atomWithEntry(const QString &entryAttributes, const QString &entryBody,
                         const QString &feedExtras = QString())
{
    // Declares both the Atom default namespace and the gr prefix, so entry attributes such as
    // gr:crawl-timestamp-msec resolve. The id is fixed, so every reply built here holds the same
    // item.
    return (QStringLiteral("<feed xmlns=\"http://www.w3.org/2005/Atom\" "
                           "xmlns:gr=\"http://www.google.com/schemas/reader/atom/\">")
            + feedExtras + QStringLiteral("<entry ") + entryAttributes + QStringLiteral(">")
            + QStringLiteral("<id>tag:google.com,2005:reader/item/00000000000000ff</id>")
            + entryBody + QStringLiteral("</entry></feed>"))
        .toUtf8();
}

QString category(const QString &term)
{
    // The label attribute is the term's last path segment; for example, user/-/label/Tech gives
    // Tech.
    return QStringLiteral("<category term=\"%1\" label=\"%2\"/>")
        .arg(term, term.section(QLatin1Char('/'), -1));
}

QDateTime utc(qint64 msecs)
{
    // Expected times are built in UTC from milliseconds, so the comparisons do not depend on the
    // local zone.
    return QDateTime::fromMSecsSinceEpoch(msecs, QTimeZone::utc());
}

} // namespace

TEST(PostsParser, readsEveryFieldOfTheStreamFixture)
{
    StubServiceClient client(QString::fromLatin1(kOwnId));
    PostsParser parser;
    parser.setGoogcon(&client);
    const QList<ArticlePtr> articles = parser.parseXML(parserFixture("atom-stream.xml"));
    ASSERT_EQ(articles.size(), 3);
    // One continuation reset per parse. The null lastContid shows that the reset passes a null
    // string, while the entry still carries CONT123.
    EXPECT_EQ(client.contidResets, 1);
    EXPECT_TRUE(client.lastContid.isNull());

    const Article &first = *articles[0];
    // Inner and trailing spaces of the title survive; the title is not trimmed.
    EXPECT_EQ(first.title(), QStringLiteral("Fish & Chips  today "));
    EXPECT_EQ(first.postID(), kItemIdPrefix + QStringLiteral("00000000000000a1"));
    // The feed id is the item's own id.
    EXPECT_EQ(first.feedID(), first.postID());
    EXPECT_EQ(first.contid(), QStringLiteral("CONT123"));
    // A ? from the self link comes out as %3F, as feed/x?a=1 becomes feed/x%3Fa=1 in the streaming
    // test.
    EXPECT_EQ(first.subscriptionID(),
              QStringLiteral("http://www.google.com/reader/atom/user/-/"
                             "label/News%3Fn=20%26c=x%2Cy%20%40z"));
    EXPECT_EQ(first.feed(), QStringLiteral("Alpha \u00e9dition"));
    EXPECT_EQ(first.sourceID(), QStringLiteral("feed/http://a.example/rss?x=1&y=2"));
    EXPECT_EQ(first.author(), QStringLiteral("Ann & Bob"));
    EXPECT_EQ(first.linkurl(), QStringLiteral("http://a.example/1"));
    // The crawl time wins over the elements, to the millisecond.
    EXPECT_EQ(first.published(), utc(1304424000123));
    // Updated follows the same crawl time as published.
    EXPECT_EQ(first.updated(), utc(1304424000123));
    EXPECT_TRUE(first.unread());
    EXPECT_TRUE(first.fresh());
    EXPECT_TRUE(first.favored());
    EXPECT_TRUE(first.shared());
    EXPECT_TRUE(first.like());
    // Neither the link nor the post flag is set for this entry.
    EXPECT_FALSE(first.isLink() || first.isPost());
    EXPECT_EQ(first.foreignBroadcast(), QStringLiteral(""));
    EXPECT_EQ(first.labels()->toList(), QStringList { QStringLiteral("News") });
    EXPECT_EQ(first.summaryBaseUrl(), QStringLiteral("http://a.example/"));
    EXPECT_EQ(first.summary(),
              QStringLiteral("<p>See http://twitpic.com/abc123 and <img "
                             "src=\"http://a.example/pic.png\"></p>"));
    EXPECT_EQ(first.shockwaveEncl(), QStringLiteral("http://video.example/player.swf"));
    EXPECT_TRUE(first.hasEnclosures());
    // Keys are file names. Of two enclosures both named a.mp3 only one address stays, and the
    // enclosures test shows it is the later one. The picture link found in the summary is added
    // beside it.
    const QMap<QString, QString> enclosures {
        { QStringLiteral("a.mp3"), QStringLiteral("http://cdn.example/new/a.mp3") },
        { QStringLiteral("twitpic_abc123.jpg"),
          QStringLiteral("http://twitpic.com/show/full/abc123") },
    };
    EXPECT_EQ(first.enclosures()->toMap(), enclosures);

    ASSERT_EQ(first.comments().size(), 2);
    EXPECT_EQ(first.comments()[0]->commentStr(), QStringLiteral("Nice <i>one</i>"));
    EXPECT_EQ(first.comments()[0]->commentID(), QStringLiteral("c1"));
    EXPECT_EQ(first.comments()[0]->commentUser(), QStringLiteral("Cora"));
    EXPECT_EQ(first.comments()[0]->commentUserID(), QStringLiteral("777"));
    // A comment without its author still arrives, and the reply with it.
    EXPECT_EQ(first.comments()[1]->commentStr(), QStringLiteral("No author here"));
    // A missing author gives empty strings rather than dropping the comment.
    EXPECT_EQ(first.comments()[1]->commentUser(), QStringLiteral(""));
    EXPECT_EQ(first.comments()[1]->commentUserID(), QStringLiteral(""));
    ASSERT_EQ(first.annotations().size(), 1);
    EXPECT_EQ(first.annotations()[0]->annoStr(), QStringLiteral("My note"));
    EXPECT_EQ(first.annotations()[0]->annoUser(), QStringLiteral("Me"));
    // The annotation's user id is the own id given to the stub.
    EXPECT_EQ(first.annotations()[0]->annoUserID(), QStringLiteral("12345"));

    const Article &second = *articles[1];
    // "123" is too short for a crawl time: the RFC 3339 elements count.
    EXPECT_EQ(second.published(), utc(1304424000000));
    // Updated keeps its fractional seconds from the element, so it differs from published.
    EXPECT_EQ(second.updated(), utc(1304490615250));
    EXPECT_EQ(second.author(), QStringLiteral(""));
    EXPECT_FALSE(second.unread());
    // An entry without labels gets an empty label set, not a null one.
    EXPECT_TRUE(second.labels()->isEmpty());
    EXPECT_FALSE(second.hasEnclosures());
    EXPECT_EQ(second.content(), QStringLiteral("<p>Body</p>"));
    EXPECT_EQ(second.contentBaseUrl(), QStringLiteral("http://b.example/base/"));
    // An absent summary stays null, whereas an empty content element gives an empty, non-null
    // string in the UTF-8 test.
    EXPECT_TRUE(second.summary().isNull());
    EXPECT_TRUE(second.comments().isEmpty());

    const Article &third = *articles[2];
    EXPECT_FALSE(third.unread());
    EXPECT_FALSE(third.fresh());
    EXPECT_FALSE(third.shared());
    // A broadcast-friends category sets broadcastFriends but not shared.
    EXPECT_TRUE(third.broadcastFriends());
    EXPECT_TRUE(third.isLink());
    EXPECT_TRUE(third.isPost());
    EXPECT_FALSE(third.like());
    // A broadcast by another user is kept as that user's full stream name.
    EXPECT_EQ(third.foreignBroadcast(), QStringLiteral("user/99999/state/com.google/broadcast"));
    EXPECT_EQ(third.author(), QStringLiteral("Bob\u00b4s shared items"));
}

TEST(PostsParser, aReplyWithoutNamespaceDeclarationsReadsTheSame)
{
    // The default-namespace trap: a reader that looks elements up by namespace
    // finds nothing in one of these two forms.
    const QByteArray withNamespaces = parserFixture("atom-stream.xml");
    QByteArray without = withNamespaces;
    // Stripping both declarations leaves gr: as an undeclared prefix and the elements in no
    // namespace. Both forms must give the same fields.
    without.replace("xmlns=\"http://www.w3.org/2005/Atom\"", "");
    without.replace("xmlns:gr=\"http://www.google.com/schemas/reader/atom/\"", "");
    ASSERT_NE(without, withNamespaces);

    const QList<ArticlePtr> a = parseAtom(withNamespaces);
    const QList<ArticlePtr> b = parseAtom(without);
    ASSERT_EQ(a.size(), 3);
    ASSERT_EQ(b.size(), a.size());
    for (qsizetype i = 0; i < a.size(); ++i)
        EXPECT_EQ(test::articleFields(*a[i]), test::articleFields(*b[i])) << i;
}

TEST(PostsParser, categoriesSetFlagsAndLabels)
{
    const QString state = QStringLiteral("user/12345/state/com.google/");
    // Each row's flags string holds one digit per flag in the order given below. The rows show
    // that reading-list makes an item unread, no categories leave every flag off, read clears
    // unread, and a locked read state clears both unread and fresh. Of several foreign broadcasts
    // the last is kept. Only labels under the own id or "-" count, not a bare name or x/label/y.
    const struct
    {
        QStringList terms;
        const char *attributes;
        // unread favored fresh like shared broadcastFriends isLink isPost
        const char *flags;
        const char *foreignBroadcast;
        QStringList labels;
    } cases[] = {
        { { state + "reading-list", state + "fresh" }, "", "10100000", "", {} },
        { {}, "", "00000000", nullptr, {} },
        { { state + "read", state + "starred", state + "like" }, "", "01010000", "", {} },
        { { state + "fresh" }, "gr:is-read-state-locked=\"true\"", "00000000", "", {} },
        { { state + "link", state + "post" }, "", "10000011", "", {} },
        { { state + "broadcast-friends" }, "", "10000100", "", {} },
        { { state + "broadcast" }, "", "10001000", "", {} },
        { { QStringLiteral("user/777/state/com.google/broadcast"),
            QStringLiteral("user/888/state/com.google/broadcast") },
          "",
          "10000000",
          "user/888/state/com.google/broadcast",
          {} },
        // Too short to name a user: neither own nor foreign.
        { { QStringLiteral("state/broadcast") }, "", "10000000", "", {} },
        { { QStringLiteral("user/12345/label/News"), QStringLiteral("user/-/label/Tech"),
            QStringLiteral("News"), QStringLiteral("x/label/y") },
          "",
          "10000000",
          "",
          { QStringLiteral("News"), QStringLiteral("Tech") } },
    };
    for (const auto &row : cases) {
        QString body;
        for (const QString &term : row.terms)
            body += category(term);
        const QList<ArticlePtr> articles
            = parseAtom(atomWithEntry(QString::fromLatin1(row.attributes), body));
        ASSERT_EQ(articles.size(), 1);
        const Article &a = *articles[0];
        // The flags are joined as 0/1 digits, so a single comparison shows every flag that
        // differs.
        const QString flags = QString::number(a.unread()) + QString::number(a.favored())
            + QString::number(a.fresh()) + QString::number(a.like()) + QString::number(a.shared())
            + QString::number(a.broadcastFriends()) + QString::number(a.isLink())
            + QString::number(a.isPost());
        const QString trace = row.terms.join(u' ');
        EXPECT_EQ(flags, QString::fromLatin1(row.flags)) << trace.toStdString();
        EXPECT_EQ(a.foreignBroadcast(), QString::fromLatin1(row.foreignBroadcast))
            << trace.toStdString();
        EXPECT_EQ(a.labels()->toList(), row.labels) << trace.toStdString();
    }
}

TEST(PostsParser, ownIdIsAskedOnlyForShares)
{
    StubServiceClient client(QString::fromLatin1(kOwnId));
    PostsParser parser;
    parser.setGoogcon(&client);
    // A read state needs no own id, so the stub is not asked.
    parser.parseXML(atomWithEntry({}, category(QStringLiteral("user/1/state/com.google/read"))));
    EXPECT_EQ(client.selfIdRequests, 0);
    parser.parseXML(
        atomWithEntry({}, category(QStringLiteral("user/1/state/com.google/broadcast"))));
    // A broadcast must be told own from foreign, so the id is asked once; the same stub counts
    // across both parses.
    EXPECT_EQ(client.selfIdRequests, 1);
}

TEST(PostsParser, datesComeFromTheCrawlTimeOrTheRfc3339Elements)
{
    // published ends in Z. updated uses a lowercase t and +02:00 with half a second, so
    // 14:00:00.5+02:00 is 12:00:00.5 UTC, 500 ms after published.
    const QString elements = QStringLiteral("<published>2011-05-03T12:00:00Z</published>"
                                            "<updated>2011-05-03t14:00:00.5+02:00</updated>");
    const struct
    {
        const char *crawl; // null: no attribute
        QString body;
        QDateTime published;
        QDateTime updated;
    } cases[] = {
        { "1304424000123", elements, utc(1304424000123), utc(1304424000123) },
        { "1000", {}, utc(1000), utc(1000) },
        // Far beyond 32 bits of seconds.
        { "99999999999999", {}, utc(99999999999999), utc(99999999999999) },
        { "123", elements, utc(1304424000000), utc(1304424000500) },
        { nullptr, elements, utc(1304424000000), utc(1304424000500) },
        { "not a number", elements, utc(1304424000000), utc(1304424000500) },
        { nullptr,
          QStringLiteral("<published>3 May 2011</published><updated>2011-05-03 12:00</updated>"),
          QDateTime(), QDateTime() },
        { nullptr, {}, QDateTime(), QDateTime() },
    };
    for (const auto &row : cases) {
        // A null crawl leaves the attribute out entirely.
        const QString attribute = row.crawl
            ? QStringLiteral("gr:crawl-timestamp-msec=\"%1\"").arg(QString::fromLatin1(row.crawl))
            : QString();
        const QList<ArticlePtr> articles = parseAtom(atomWithEntry(attribute, row.body));
        ASSERT_EQ(articles.size(), 1);
        EXPECT_EQ(articles[0]->published(), row.published) << (row.crawl ? row.crawl : "-");
        EXPECT_EQ(articles[0]->updated(), row.updated) << (row.crawl ? row.crawl : "-");
    }
}

TEST(PostsParser, enclosuresMapFileNamesToAddressesAndKeepFlashApart)
{
    const struct
    {
        QString links;
        QMap<QString, QString> enclosures;
        const char *shockwave;
    } cases[] = {
        { {}, {}, nullptr },
        { QStringLiteral(R"(<link rel="enclosure" type="audio/mpeg" href="http://x/1/a.mp3"/>
                            <link rel="enclosure" type="audio/mpeg" href="http://x/2/a.mp3"/>
                            <link rel="enclosure" href="http://x/b.ogg?dl=1"/>)"),
          { { QStringLiteral("a.mp3"), QStringLiteral("http://x/2/a.mp3") },
            { QStringLiteral("b.ogg?dl=1"), QStringLiteral("http://x/b.ogg?dl=1") } },
          nullptr },
        // Flash movies are never downloads; the last one wins.
        { QStringLiteral(
              R"(<link rel="enclosure" type="application/x-shockwave-flash" href="http://x/1.swf"/>
                            <link rel="enclosure" type="application/x-shockwave-flash" href="http://x/2.swf"/>)"),
          {},
          "http://x/2.swf" },
        // Other links are not enclosures.
        { QStringLiteral(R"(<link rel="related" href="http://x/c.mp3"/>)"), {}, nullptr },
    };
    for (const auto &row : cases) {
        const QList<ArticlePtr> articles = parseAtom(atomWithEntry({}, row.links));
        ASSERT_EQ(articles.size(), 1);
        const Article &a = *articles[0];
        EXPECT_EQ(a.enclosures()->toMap(), row.enclosures) << row.links.toStdString();
        EXPECT_EQ(a.hasEnclosures(), !row.enclosures.isEmpty());
        // With no flash link, the address compares equal to a null string.
        EXPECT_EQ(a.shockwaveEncl(), QString::fromLatin1(row.shockwave));
    }
}

TEST(PostsParser, photoLinksInSummaryAndContentBecomeEnclosures)
{
    // Escaped HTML with one link inside an anchor and the others bare. The upper-case host and the
    // last link yield no enclosure, as the expected map shows.
    const QString html = QStringLiteral(
        "&lt;a href=\"http://twitpic.com/Ab1\"&gt;x&lt;/a&gt; http://m.tweetphoto.com/123 "
        "http://yfrog.com/z9 http://twitpic.com/Cd2 http://TWITPIC.com/NO "
        "http://tweetphoto.com/abc");
    const QList<ArticlePtr> articles = parseAtom(atomWithEntry(
        {},
        QStringLiteral("<summary>") + html + QStringLiteral("</summary><content>")
            + QStringLiteral("http://img.yfrog.com/q1") + QStringLiteral("</content>")));
    ASSERT_EQ(articles.size(), 1);
    // Each link is rewritten to an image address and named from its service and id. Links from
    // summary and content land in one map.
    const QMap<QString, QString> expected {
        { QStringLiteral("twitpic_Ab1.jpg"), QStringLiteral("http://twitpic.com/show/full/Ab1") },
        { QStringLiteral("twitpic_Cd2.jpg"), QStringLiteral("http://twitpic.com/show/full/Cd2") },
        { QStringLiteral("tweetphoto_123.jpg"),
          QStringLiteral("http://tweetphotoapi.com/api/tpapi.svc/imagefromurl?size=medium&url="
                         "http://tweetphoto.com/123") },
        { QStringLiteral("yfrog_z9.jpg"), QStringLiteral("http://yfrog.com/z9:iphone") },
        { QStringLiteral("yfrog_q1.jpg"), QStringLiteral("http://yfrog.com/q1:iphone") },
    };
    EXPECT_EQ(articles[0]->enclosures()->toMap(), expected);
    EXPECT_TRUE(articles[0]->hasEnclosures());
}

TEST(PostsParser, imagesOfRecentItemsAreOfferedToTheCacheWhenCachingIsOn)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Image tags in both cases, one already in the cache, one repeated, and a picture-service
    // link.
    const QString body
        = QStringLiteral("<content>&lt;IMG alt=\"\" SRC=\"http://x/1.png\"&gt; &lt;img "
                         "src=\"http://x/cached.png\"&gt; "
                         "&lt;img src=\"http://x/1.png\"&gt; http://twitpic.com/T1</content>");
    // The picture link comes first and the repeated image is offered twice: duplicates are not
    // removed, and the cached one is skipped.
    const QStringList recent
        = { QStringLiteral("http://www.twitpic.com/show/full/T1"), QStringLiteral("http://x/1.png"),
            QStringLiteral("http://x/1.png") };
    const QStringList photoOnly = { QStringLiteral("http://www.twitpic.com/show/full/T1") };
    const struct
    {
        const char *what;
        qint64 crawlMsec; // 0: undated
        bool cacheImages;
        bool noImageCaching;
        QStringList offered;
    } cases[] = {
        { "recent", now - 3600 * 1000, true, false, recent },
        { "future", now + 86400 * 1000, true, false, recent },
        { "six days old", now - 6 * 86400 * 1000LL, true, false, photoOnly },
        { "undated", 0, true, false, photoOnly },
        { "default off", now, false, false, {} },
        { "parser told not to", now, true, true, {} },
    };
    for (const auto &row : cases) {
        // cacheimages is a shared setting, so each row sets it afresh.
        UserDefaults::standardUserDefaults().setBool(QStringLiteral("cacheimages"),
                                                     row.cacheImages);
        RecordingImageCache cache;
        cache.cached = { QStringLiteral("http://x/cached.png") };
        PostsParser parser;
        parser.setImageCache(&cache);
        parser.setNoImageCaching(row.noImageCaching);
        const QString attribute = row.crawlMsec
            ? QStringLiteral("gr:crawl-timestamp-msec=\"%1\"").arg(row.crawlMsec)
            : QString();
        // The crawl time makes an item recent or old. Without the attribute the item is undated.
        ASSERT_EQ(parser.parseXML(atomWithEntry(attribute, body)).size(), 1);
        EXPECT_EQ(cache.requested, row.offered) << row.what;
    }
}

// The image scans of one reply share one time budget; once it is spent the
// remaining entries offer no images (their picture-service links still do),
// and the reply says so once.
TEST(PostsParser, imageScansStopWhenTheReplysBudgetIsSpent)
{
    UserDefaults::standardUserDefaults().setBool(QStringLiteral("cacheimages"), true);
    // %1 is the crawl time and %2 the entry number, which gives each entry its own id, image and
    // picture link.
    const QString entry = QStringLiteral(
        "<entry gr:crawl-timestamp-msec=\"%1\"><id>tag:google.com,2005:reader/item/%2</id>"
        "<content>&lt;img src=\"http://x/%2.png\"&gt; http://twitpic.com/T%2</content></entry>");
    QString reply = QStringLiteral("<feed xmlns=\"http://www.w3.org/2005/Atom\" "
                                   "xmlns:gr=\"http://www.google.com/schemas/reader/atom/\">");
    for (int n = 1; n <= 3; ++n)
        reply += entry.arg(QDateTime::currentMSecsSinceEpoch()).arg(n);
    reply += QStringLiteral("</feed>");

    for (const bool spent : { false, true }) {
        test::LogCapture log;
        RecordingImageCache cache;
        PostsParser parser;
        parser.setImageCache(&cache);
        if (spent)
            parser.setImageScanBudget(std::chrono::milliseconds(0));
        ASSERT_EQ(parser.parseXML(reply).size(), 3);
        QStringList expected;
        for (int n = 1; n <= 3; ++n) {
            expected.append(QStringLiteral("http://www.twitpic.com/show/full/T%1").arg(n));
            if (!spent)
                expected.append(QStringLiteral("http://x/%1.png").arg(n));
        }
        EXPECT_EQ(cache.requested, expected);
        // The warning comes once per reply, not once per skipped entry.
        EXPECT_EQ(log.texts(LOG_FLAG_WARN).size(), spent ? 1 : 0);
    }
}

TEST(PostsParser, theFriendsStreamKeepsOnlyEntriesWithAViaLink)
{
    // Two entries, of which only a has a via link. The self link is what decides whether b is
    // dropped.
    const auto reply = [](const char *selfLink) {
        return QStringLiteral(
                   R"(<feed xmlns="http://www.w3.org/2005/Atom"><link rel="self" href="%1"/>
<entry><id>a</id><link rel="via" title="O'Neil"/></entry><entry><id>b</id></entry></feed>)")
            .arg(QString::fromLatin1(selfLink))
            .toUtf8();
    };
    const struct
    {
        const char *selfLink;
        QStringList ids;
    } cases[] = {
        { "http://h/reader/atom/user/-/state/com.google/BROADCAST-FRIENDS", { "a" } },
        { "http://h/reader/atom/user/-/state/com.google/broadcast-friends-comments", { "a", "b" } },
        { "http://h/reader/atom/user/-/label/News", { "a", "b" } },
    };
    for (const auto &row : cases) {
        PostsParser parser;
        QStringList ids;
        for (const ArticlePtr &a : parser.parseXML(reply(row.selfLink)))
            ids << a->postID();
        EXPECT_EQ(ids, row.ids) << row.selfLink;
        // filterVia() is on exactly when the filter dropped b.
        EXPECT_EQ(parser.filterVia(), row.ids.size() == 1);
    }

    // A reply without a self link keeps the previous decision.
    PostsParser parser;
    // A self link ending in broadcast-friends turns the filter on for the replies that follow.
    parser.parseXML(reply("http://h/broadcast-friends"));
    const QList<ArticlePtr> articles
        = parser.parseXML(QByteArray("<feed><entry><id>a</id><link rel=\"via\" "
                                     "title=\"O'Neil\"/></entry><entry><id>b</id></entry></feed>"));
    ASSERT_EQ(articles.size(), 1);
    // The author comes from the via link's title, with the apostrophe replaced by U+00B4.
    EXPECT_EQ(articles[0]->author(), QStringLiteral("O\u00b4Neil"));
}

TEST(PostsParser, filterLeavesOutTheNamedItem)
{
    const QByteArray reply("<feed><entry><id>a</id></entry><entry><id>b</id></entry>"
                           "<entry><id>c</id></entry></feed>");
    QStringList ids;
    // The second argument names an item to leave out; the others keep their order.
    for (const ArticlePtr &a : PostsParser().parseXML(reply, QStringLiteral("b")))
        ids << a->postID();
    EXPECT_EQ(ids, QStringList({ QStringLiteral("a"), QStringLiteral("c") }));
}

TEST(PostsParser, garbageGivesNoArticlesButStillResetsTheContinuation)
{
    // An empty reply, an HTML page, a truncated feed and two stray bytes.
    for (const char *reply : { "", "<html><body>502</body></html>", "<feed><entry>", "\xff\xfe" }) {
        StubServiceClient client(QString::fromLatin1(kOwnId));
        PostsParser parser;
        parser.setGoogcon(&client);
        EXPECT_TRUE(parser.parseXML(QByteArray(reply)).isEmpty()) << reply;
        // The continuation is reset once even when nothing is parsed.
        EXPECT_EQ(client.contidResets, 1);
    }
    // No client at all is fine too.
    EXPECT_EQ(PostsParser().parseXML(QByteArray("<feed><entry/></feed>")).size(), 1);
}

TEST(PostsParser, alternateUrlFallsBackToTheSelfLink)
{
    const struct
    {
        const char *reply;
        const char *url; // null: not XML
    } cases[] = {
        { R"(<feed xmlns="http://www.w3.org/2005/Atom"><link rel="self" href="s"/><link rel="alternate" href="a"/></feed>)",
          "a" },
        { R"(<feed><link rel="self" href="s"/></feed>)", "s" },
        { R"(<feed><entry><link rel="alternate" href="e"/></entry></feed>)", "" },
        { "<feed>", nullptr },
    };
    for (const auto &row : cases) {
        const QString url = PostsParser::getAlternateURL(QByteArray(row.reply));
        EXPECT_EQ(url, QString::fromLatin1(row.url)) << row.reply;
        EXPECT_EQ(url.isNull(), row.url == nullptr) << row.reply;
    }
    // A bad byte inside the feed gives an empty string rather than a null one.
    EXPECT_EQ(PostsParser::getAlternateURL(QByteArray("<feed>\xff</feed>")), QStringLiteral(""));
}

// The entries are read as the reply streams past, but the feed's own pieces
// may stand anywhere among them: whatever their place, every entry gets the
// continuation and subscription of the reply, and the friends' stream filter
// holds for entries read before its self link. The whole-tree reading is the
// yardstick for every row.
TEST(PostsParser, streamingReadGivesTheRecordsOfTheWholeTree)
{
    // entryA has an escaped title and a summary with its own base and multi-byte characters.
    // entryB has a via link, CDATA content and an empty summary.
    const QByteArray entryA("<entry><id>a</id><title>A &amp; b</title>"
                            "<summary xml:base=\"http://b/\">&lt;p&gt;caf\xc3\xa9 \xf0\x9f\x98\x80"
                            "</summary></entry>");
    const QByteArray entryB("<entry><id>b</id><link rel=\"via\" title=\"Bo\"/>"
                            "<content><![CDATA[<b>x</b>]]> y</content><summary/></entry>");
    const struct
    {
        const char *what;
        QByteArray reply;
        QStringList ids; // the entries kept, in order
        const char *contid; // what each kept entry carries
        const char *subscription;
    } cases[] = {
        { "feed pieces first",
          "<feed><gr:continuation>C1</gr:continuation><link rel=\"self\" href=\"feed/x?a=1\"/>"
              + entryA + entryB + "</feed>",
          { "a", "b" },
          "C1",
          "feed/x%3Fa=1" },
        { "feed pieces last",
          "<feed>" + entryA + entryB
              + "<link rel=\"self\" href=\"feed/x?a=1\"/><gr:continuation>C1</gr:continuation>"
                "</feed>",
          { "a", "b" },
          "C1",
          "feed/x%3Fa=1" },
        { "the first of each counts",
          "<feed><gr:continuation>C1</gr:continuation>" + entryA
              + "<gr:continuation>C2</gr:continuation><link rel=\"alternate\" href=\"alt\"/>"
                "<link rel=\"self\" href=\"s1\"/><link rel=\"self\" href=\"s2\"/></feed>",
          { "a" },
          "C1",
          "s1" },
        { "friends' stream after its entries",
          "<feed>" + entryA + entryB
              + "<link rel=\"self\" href=\"user/-/state/com.google/broadcast-friends\"/></feed>",
          { "b" },
          "",
          "user/-/state/com.google/broadcast-friends" },
        { "no feed pieces", "<feed>" + entryA + "</feed>", { "a" }, "", "<null>" },
        { "entries below another element are not the feed's",
          "<feed><group>" + entryA + "</group>" + entryB + "</feed>",
          { "b" },
          "",
          "<null>" },
        { "declared entities stay out",
          "<!DOCTYPE feed [<!ENTITY e \"<entry><id>x</id></entry>\"><!ENTITY t \"T\">]>"
          "<feed>&e;<entry><id>c</id><title>1&t;2</title><link rel=\"alternate\" "
          "href=\"h&t;\"/></entry></feed>",
          { "c" },
          "",
          "<null>" },
        { "an entity bomb is refused, as the tree refuses it",
          "<!DOCTYPE feed [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">"
          "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
          "<feed><entry><id>e</id><title>x&d;y</title></entry></feed>",
          {},
          "",
          "" },
        { "another root", "<rss>" + entryA + "</rss>", {}, "", "" },
        { "broken after its entries", "<feed>" + entryA + entryB + "<entry></feed>", {}, "", "" },
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.what);
        const QList<ArticlePtr> streamed = parseAtom(row.reply);
        // The whole-tree reading of the same bytes is the reference.
        const QList<ArticlePtr> tree = PostsParser().parseXMLFromTree(row.reply);
        QStringList ids;
        for (const ArticlePtr &article : streamed) {
            ids << article->postID();
            // Every kept entry carries the reply's continuation, wherever it stood.
            EXPECT_EQ(article->contid(), QString::fromUtf8(row.contid));
            // Field 6 of articleFields() is compared with the subscription, and "<null>" is
            // expected when the reply has no self link.
            EXPECT_EQ(test::articleFields(*article).at(6), QString::fromUtf8(row.subscription));
        }
        EXPECT_EQ(ids, row.ids);
        // Both readings must keep the same entries, in the same order, with equal fields.
        ASSERT_EQ(streamed.size(), tree.size());
        for (qsizetype i = 0; i < tree.size(); ++i)
            EXPECT_EQ(test::articleFields(*streamed[i]), test::articleFields(*tree[i])) << i;
    }
}

TEST(PostsParser, bodiesReadAsUtf8GiveTheirTextWhole)
{
    const QList<ArticlePtr> articles = parseAtom(atomWithEntry(
        {},
        QStringLiteral("<summary>caf\u00e9 &amp; <![CDATA[<b>\U0001F600</b>]]></summary>"
                       "<content></content>")));
    ASSERT_EQ(articles.size(), 1);
    const Article &article = *articles[0];
    // The entity is resolved and the CDATA markup is kept as text, all as UTF-8 bytes.
    EXPECT_EQ(article.summaryUtf8(), QByteArray("caf\xc3\xa9 & <b>\xf0\x9f\x98\x80</b>"));
    EXPECT_EQ(article.summary(), QStringLiteral("caf\u00e9 & <b>\U0001F600</b>"));
    // An empty content element gives a non-null, empty content.
    EXPECT_FALSE(article.contentIsNull());
    EXPECT_EQ(article.content(), QStringLiteral(""));
    EXPECT_TRUE(article.content().isEmpty());
}

// A reply that turns out broken gives no articles, so it must not have
// sent any of its images to the cache on the way either.
TEST(PostsParser, aReplyBrokenAfterItsEntriesOffersNoImages)
{
    UserDefaults::standardUserDefaults().setBool(QStringLiteral("cacheimages"), true);
    const QString entry
        = QStringLiteral("<entry gr:crawl-timestamp-msec=\"%1\"><id>i</id><content>&lt;img "
                         "src=\"http://x/1.png\""
                         "&gt; http://twitpic.com/T1</content></entry>")
              .arg(QDateTime::currentMSecsSinceEpoch());
    const struct
    {
        QString tail;
        QStringList offered;
    } cases[] = {
        { QStringLiteral("</feed>"),
          { QStringLiteral("http://www.twitpic.com/show/full/T1"),
            QStringLiteral("http://x/1.png") } },
        { QStringLiteral("<entry></feed>"), {} },
    };
    for (const auto &row : cases) {
        RecordingImageCache cache;
        PostsParser parser;
        parser.setImageCache(&cache);
        // gr is bound to another URI here, yet the crawl time still counts, as the first row's
        // offers show.
        parser.parseXML((QStringLiteral("<feed xmlns:gr=\"urn:gr\">") + entry + row.tail).toUtf8());
        EXPECT_EQ(cache.requested, row.offered) << row.tail.toStdString();
    }
    // Switches caching back off for the tests that follow.
    UserDefaults::standardUserDefaults().setBool(QStringLiteral("cacheimages"), false);
}

// The friends' filter is the last whole reply's: a reply that names the
// friends' stream and then breaks off gives nothing and decides nothing.
TEST(PostsParser, aBrokenReplyLeavesTheFriendsFilterAsItWas)
{
    PostsParser parser;
    // The reply names the friends' stream and then breaks off at the last entry.
    EXPECT_TRUE(parser
                    .parseXML(QByteArray("<feed><link rel=\"self\" "
                                         "href=\"user/-/state/com.google/broadcast-friends\"/>"
                                         "<entry><id>a</id></entry><entry></feed>"))
                    .isEmpty());
    // The filter stays off, so the next reply's b, which has no via link, is kept.
    EXPECT_FALSE(parser.filterVia());
    EXPECT_EQ(parser.parseXML(QByteArray("<feed><entry><id>b</id></entry></feed>")).size(), 1);
}

namespace {

// An items reply of three entries of a few kilobytes each, as the service's
// are, with forbidden characters or a fault put in the third one's body.
struct ItemsReply
{
    // The XML declaration matters: withEntities() inserts its DOCTYPE at "?><feed".
    QByteArray head = "<?xml version=\"1.0\"?><feed xmlns=\"http://www.w3.org/2005/Atom\" "
                      "xmlns:gr=\"http://www.google.com/schemas/reader/atom/\"><link rel=\"self\" "
                      "href=\"http://r.example/reader/api/0/stream/items/contents\"/>";

    // The crawl time is 130442400012 followed by n, and the body is bodySize copies of the letter
    // after 'a' by n (b for entry 1), with inBody at its end. A null title gives "Entry n".
    QByteArray entry(int n, const QByteArray &title = {}, const QByteArray &inBody = {}) const
    {
        const QByteArray number = QByteArray::number(n);
        return "<entry gr:crawl-timestamp-msec=\"130442400012" + number
            + "\"><id>tag:google.com,2005:reader/item/00000000000000a" + number + "</id><title>"
            + (title.isNull() ? "Entry " + number : title) + "</title><content type=\"html\">"
            + QByteArray(bodySize, 'a' + n) + inBody + "</content></entry>";
    }
    QByteArray whole() const { return head + entry(1) + entry(2) + entry(3) + "</feed>"; }

    // Small entries end in the chunk the parser meets the break in.
    int bodySize = 2000;
};

// `head` with entities of the reply's own: one whose text is broken markup,
// and the nine of a billion laughs, each ten of the one before.
QByteArray withEntities(const QByteArray &head)
{
    // laugh0 is "ha", and each laugh is ten references to the one before, so laugh9 would expand
    // to 2 × 10^9 characters.
    QByteArray entities = "<!ENTITY cut \"<b>x\"><!ENTITY laugh0 \"ha\">";
    for (int i = 1; i <= 9; ++i)
        entities += "<!ENTITY laugh" + QByteArray::number(i) + " \""
            + QByteArray("&laugh" + QByteArray::number(i - 1) + ";").repeated(10) + "\">";
    // The replace works on a copy, so the caller's head stays unchanged.
    return QByteArray(head).replace("?><feed", "?><!DOCTYPE feed [" + entities + "]><feed");
}

QList<QStringList> fieldsOfArticles(const QList<ArticlePtr> &articles)
{
    QList<QStringList> fields;
    for (const ArticlePtr &article : articles)
        fields.append(test::articleFields(*article));
    return fields;
}

} // namespace

// An items reply is read as far as it is whole: the articles of the entries
// read whole before a break, field for field those of the undamaged reply,
// and whether the reply was read whole, which only an Atom feed read to its
// end is. Characters XML forbids are read as if they were not there; a
// reference to one is a fault like any other. parseXML() gives the articles
// of a reply read whole only.
TEST(PostsParser, aReplyIsReadAsFarAsItIsWholeAndSaysWhetherItWasWhole)
{
    const ItemsReply r;
    const QList<QStringList> undamaged = fieldsOfArticles(PostsParser().parseXML(r.whole()));
    ASSERT_EQ(undamaged.size(), 3);
    // Despite these bytes the title must read "Entry 2", as in the undamaged reply, so they are
    // dropped.
    const QByteArray forbidden("\x01\x1b\xef\xbf\xbf");
    const QByteArray notUtf8("\xed\xa0\x80\xc3");
    const QByteArray firstTwo = r.head + r.entry(1) + r.entry(2);
    // Entry 3 with a multi-byte character at the end of its body. The cut case ends inside that
    // character.
    const QByteArray third = r.entry(3, {}, "\xe6\x9d\xb1");
    const struct
    {
        const char *name;
        QByteArray reply;
        bool whole;
        int entries; // the first ones of the undamaged reply
    } cases[] = {
        { "undamaged", r.whole(), true, 3 },
        { "forbidden characters in a title",
          r.head + r.entry(1) + r.entry(2, "Entry " + forbidden + "2") + r.entry(3) + "</feed>",
          true, 3 },
        { "NUL in a body", firstTwo + r.entry(3, {}, QByteArray(1, '\0')) + "</feed>", true, 3 },
        { "cut just before an entry", firstTwo, false, 2 },
        { "cut inside an entry", firstTwo + r.entry(3).left(1500), false, 2 },
        { "cut before the feed's end", firstTwo + r.entry(3), false, 3 },
        { "cut in a character", firstTwo + third.left(third.indexOf("\x9d")), false, 2 },
        { "references to forbidden characters",
          firstTwo + r.entry(3, {}, "&#1;&#x1F;&#0;&#xFFFE;&#xD800;&#1114112;") + "</feed>", true,
          3 },
        { "broken markup after the entries", firstTwo + r.entry(3) + "<entry></feed>", false, 3 },
        // The reply's own entities are never expanded, but libxml2 reads
        // their text where they are first referred to: a fault there is one
        // in the entry holding the reference.
        { "a billion laughs in a title",
          withEntities(r.head) + r.entry(1) + r.entry(2) + r.entry(3, "Entry 3&laugh9;")
              + r.entry(4) + "</feed>",
          false, 2 },
        { "an entity's broken markup in a body",
          withEntities(r.head) + r.entry(1) + r.entry(2, {}, "&cut;") + r.entry(3) + "</feed>",
          false, 1 },
        { "a billion laughs in an attribute",
          withEntities(r.head) + r.entry(1) + r.entry(2) + r.entry(3, {}, "<b k=\"&laugh9;\"/>")
              + "</feed>",
          false, 2 },
        { "an empty feed", r.head + "</feed>", true, 0 },
        { "a page of another kind", "<html><body>busy</body></html>", false, 0 },
        { "text", "injected failure", false, 0 },
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        // readReply() gives the entries read before the break; parseXML() on the same bytes gives
        // them only if the reply was whole.
        const PostsParser::Reading reading = PostsParser().readReply(row.reply);
        EXPECT_EQ(reading.whole, row.whole);
        EXPECT_EQ(fieldsOfArticles(reading.articles), undamaged.first(row.entries));
        EXPECT_EQ(fieldsOfArticles(PostsParser().parseXML(row.reply)),
                  row.whole ? undamaged.first(row.entries) : QList<QStringList>());
    }
    // Bytes that are not UTF-8 leave a trace: U+FFFD, one per broken sequence.
    const PostsParser::Reading notUtf8Read = PostsParser().readReply(
        r.head + r.entry(1) + r.entry(2, "Entry " + notUtf8 + "2") + r.entry(3) + "</feed>");
    EXPECT_TRUE(notUtf8Read.whole);
    ASSERT_EQ(notUtf8Read.articles.size(), 3);
    EXPECT_EQ(notUtf8Read.articles[1]->title(), QStringLiteral("Entry \uFFFD\uFFFD\uFFFD\uFFFD2"));
}

// Cut at every byte, or with a fault ("&" that begins no reference, or past
// the head a reference to an entity of the reply's own whose text breaks)
// put in at every byte: never whole, and what is read is every entry that
// ended before the break, each whole, wherever the break comes (in the next
// entry's start tag or in an attribute too).
TEST(PostsParser, aReplyBrokenAnywhereGivesEveryEntryThatEndedBeforeTheBreak)
{
    // With 2000-byte bodies an entry spans more than the parser's chunk; with 10-byte bodies
    // several entries end in the chunk where the break is met.
    for (const int bodySize : { 2000, 10 }) {
        SCOPED_TRACE(bodySize);
        ItemsReply r;
        r.bodySize = bodySize;
        const QByteArray whole = r.whole();
        const QList<QStringList> undamaged = fieldsOfArticles(PostsParser().parseXML(whole));
        QList<qsizetype> entryEnds;
        for (qsizetype at = whole.indexOf("</entry>"); at >= 0;
             at = whole.indexOf("</entry>", at + 1))
            entryEnds.append(at + 8);
        ASSERT_EQ(entryEnds.size(), 3);
        for (qsizetype at = 0; at < whole.size(); ++at) {
            // The entries whose end lies at or before the break point, and so lie wholly in
            // whole.left(at).
            const qsizetype ended = std::count_if(entryEnds.cbegin(), entryEnds.cend(),
                                                  [at](qsizetype end) { return end <= at; });
            // The reply cut at the point, and the whole reply with a stray "&" put in there.
            QList<QByteArray> breaks { whole.left(at), whole.left(at) + "&" + whole.mid(at) };
            // withEntities() needs the "?><feed" of the head, so entity references are put in only
            // past the head.
            if (at >= r.head.size()) {
                for (const char *reference : { "&cut;", "&laugh9;" })
                    breaks.append(withEntities(whole.left(at)) + reference + whole.mid(at));
            }
            for (const QByteArray &broken : std::as_const(breaks)) {
                const PostsParser::Reading reading = PostsParser().readReply(broken);
                // ASSERT stops at the first failing byte instead of reporting the same fault at
                // every later byte.
                ASSERT_FALSE(reading.whole) << at;
                ASSERT_EQ(fieldsOfArticles(reading.articles), undamaged.first(ended)) << at;
            }
        }
    }
}

// A reply that breaks off reads its entries by its own self link (the
// friends' stream keeps only entries with a via link), but leaves the
// parser's filter as the last whole reply left it.
TEST(PostsParser, aReplyThatBrokeOffIsFilteredByItsSelfLinkButSetsNoFilter)
{
    PostsParser parser;
    // The self link names the friends' stream, and the reply breaks off at its third entry.
    const PostsParser::Reading reading = parser.readReply(
        "<feed><link rel=\"self\" href=\"user/-/state/com.google/broadcast-friends\"/>"
        "<entry><id>a</id><link rel=\"via\" href=\"v\"/></entry><entry><id>b</id></entry><entry>");
    EXPECT_FALSE(reading.whole);
    ASSERT_EQ(reading.articles.size(), 1);
    // b has no via link, so only a is kept even though the reply was not whole.
    EXPECT_EQ(reading.articles[0]->postID(), QStringLiteral("a"));
    // The filter decided only this reply's reading and leaves the parser's setting off.
    EXPECT_FALSE(parser.filterVia());
}
