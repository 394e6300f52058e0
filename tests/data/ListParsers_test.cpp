/*
 * Checks the XML list parsers against fixture replies and hand-built ones: subscriptions, unread
 * counts, tag order, preference orderings, search results, likers, and the fallback that archives
 * good list replies. Most tests give bytes to a fresh parser and compare the list or map it
 * returns with expected values. A few reuse one parser to show that a new parse replaces what the
 * last one left. SubscriptionParser is tested both through parseXML and through read, which also
 * reports whether the list was read whole. MemoryListArchive keeps replies in a QMap, so the
 * fallback test can see what UnreadCounts and TagList store and load under their keys.
 */
#include "data/parsers/ListReplyFallback.h"
#include "data/parsers/PrefsParser.h"
#include "data/parsers/SearchParser.h"
#include "data/parsers/SubscriptionParser.h"
#include "data/parsers/TagListParser.h"
#include "data/parsers/UnreadParser.h"
#include "data/reader/TagList.h"
#include "data/reader/UnreadCounts.h"
#include "tests/data/ParserFixtures.h"

#include <QMap>
#include <gtest/gtest.h>

using namespace tavik;
using tavik::test::parserFixture;

TEST(SubscriptionParser, readsSubscriptionsInReplyOrderWithFoldersAndOptionalFields)
{
    const QList<SubscriptionObjectPtr> subs
        = SubscriptionParser().parseXML(parserFixture("subscriptions.xml"));
    // ASSERT rather than EXPECT, because the indexing below would go out of range if fewer than
    // five came back.
    ASSERT_EQ(subs.size(), 5);

    EXPECT_EQ(subs[0]->idname(), QStringLiteral("feed/http://a.example/rss"));
    EXPECT_EQ(subs[0]->title(), QStringLiteral("Alpha & Co"));
    EXPECT_EQ(subs[0]->sortId(), QStringLiteral("AAAA0001"));
    // The update time stays the reply's text and is compared as a string, not as a number.
    EXPECT_EQ(subs[0]->lastUpdate(), QStringLiteral("1304424000123"));
    EXPECT_EQ(subs[0]->htmlUrl(), QStringLiteral("http://a.example/"));
    EXPECT_EQ(subs[0]->cats(),
              QStringList({ QStringLiteral("user/12345/label/News"),
                            QStringLiteral("user/12345/label/Tech") }));

    // No sort id: kept, with none, and the list goes on after it.
    EXPECT_EQ(subs[1]->idname(), QStringLiteral("feed/http://b.example/atom"));
    // isNull rather than isEmpty: a field the reply lacks comes back as a null QString, which
    // differs from an empty one.
    EXPECT_TRUE(subs[1]->sortId().isNull());
    EXPECT_TRUE(subs[1]->htmlUrl().isNull());
    EXPECT_TRUE(subs[1]->cats().isEmpty());
    EXPECT_EQ(subs[2]->idname(), QStringLiteral("feed/http://c.example/feed"));
    // The fourth has no title: still subscribed, titled by its address, and
    // the list goes on after it.
    EXPECT_EQ(subs[3]->title(), QStringLiteral("http://d.example/untitled"));
    EXPECT_EQ(subs[4]->idname(), QStringLiteral("feed/http://e.example/after-the-bad-one"));
}

TEST(SubscriptionParser, garbageGivesNoSubscriptions)
{
    // An empty reply, an HTML error page and a document cut off after its opening tags must each
    // give an empty list; the reply is printed when a check fails.
    for (const char *reply : { "", "<html><body>Error</body></html>", "<object><list>" })
        EXPECT_TRUE(SubscriptionParser().parseXML(QByteArray(reply)).isEmpty()) << reply;
}

// The list is read one entry at a time, yet answers as a whole document
// would: a fault anywhere drops everything, every list of the root counts,
// and declared entities stay unexpanded.
TEST(SubscriptionParser, readsEntryByEntryAsAWholeDocumentWould)
{
    // Builds one complete entry, so the cases below differ only in the markup around their
    // entries.
    const auto entry = [](const char *id, const char *title) {
        return QByteArray(R"(<object><string name="id">)") + id
            + R"(</string><string name="title">)" + title
            + R"(</string><number name="firstitemmsec">1</number></object>)";
    };
    const struct
    {
        QByteArray reply;
        QStringList ids;
        QStringList titles;
    } cases[] = {
        { "<object><list>" + entry("a", "A") + entry("b", "B") + "</list></object>",
          { "a", "b" },
          { "A", "B" } },
        { "<object><list>" + entry("a", "A") + "</list><list>" + entry("b", "B")
              + "</list></object>",
          { "a", "b" },
          { "A", "B" } },
        // Well-formed up to the last entry, then not.
        { "<object><list>" + entry("a", "A") + entry("b", "B") + "</list></objec>", {}, {} },
        { "<object><list>" + entry("a", "A") + "</list></object><extra/>", {}, {} },
        // Lists elsewhere than under the root hold no subscriptions.
        { "<object><object><list>" + entry("a", "A") + "</list></object></object>", {}, {} },
        { "<other><list>" + entry("a", "A") + "</list></other>", {}, {} },
        { "<!DOCTYPE object [<!ENTITY e \"expanded\">]><object><list>" + entry("a", "T&e;&amp;")
              + "</list></object>",
          { "a" },
          { "T&" } },
    };
    // Titles are collected along with ids so the entity case shows its effect: "T&e;&amp;" reads
    // as "T&", because the declared entity adds nothing and &amp; decodes to an ampersand.
    for (const auto &c : cases) {
        QStringList ids;
        QStringList titles;
        // A fresh parser for each case, so nothing from one reply carries over into the next.
        for (const SubscriptionObjectPtr &sub : SubscriptionParser().parseXML(c.reply)) {
            ids.append(sub->idname());
            titles.append(sub->title());
        }
        EXPECT_EQ(ids, c.ids) << c.reply.constData();
        EXPECT_EQ(titles, c.titles) << c.reply.constData();
    }
}

// Only a list read whole (an empty one too) may be the service's word on
// what is subscribed: a list that broke off, or whose entry names no feed,
// says nothing of the feeds it does not list. An entry that names its feed but
// lacks its title or firstitemmsec still names a subscribed feed.
TEST(SubscriptionParser, tellsAListReadWholeFromOneThatIsNot)
{
    // Pieces of the entry under test; list() puts that entry between two complete "B" entries, so
    // a fault in it shows as losing its neighbours too.
    const QByteArray id = R"(<string name="id">feed/http://a.example/rss</string>)";
    const QByteArray title = R"(<string name="title">A</string>)";
    const QByteArray first = R"(<number name="firstitemmsec">1</number>)";
    const QByteArray other = R"(<object><string name="id">feed/b</string>)"
                             R"(<string name="title">B</string>)" + first + "</object>";
    const auto list = [&](const QByteArray &entry) {
        return R"(<object><list name="subscriptions">)" + other + "<object>" + entry
            + "</object>" + other + "</list></object>";
    };
    const struct
    {
        QByteArray reply;
        bool whole;
        QStringList titles;
    } cases[] = {
        { R"(<object><list name="subscriptions"></list></object>)", true, {} },
        { R"(<object><list name="subscriptions"/></object>)", true, {} },
        { list(id + title + first), true, { "B", "A", "B" } },
        { list(title + first), false, {} },
        { list(R"(<string name="id"></string>)" + title + first), false, {} },
        { list(id + first), true, { "B", "http://a.example/rss", "B" } },
        { list(id + title), true, { "B", "A", "B" } },
        { list(id + title + first).chopped(20), false, {} },
        { "<html><body>Error</body></html>", false, {} },
        { "<html/>", false, {} },
        { "", false, {} },
    };
    for (const auto &c : cases) {
        // An empty subscriptions list is whole, while an HTML page or empty input is not, even
        // though none of them yields any entries.
        const SubscriptionParser::Reading reading = SubscriptionParser().read(c.reply);
        QStringList titles;
        for (const SubscriptionObjectPtr &sub : reading.subscriptions)
            titles.append(sub->title());
        EXPECT_EQ(reading.whole, c.whole) << c.reply.constData();
        EXPECT_EQ(titles, c.titles) << c.reply.constData();
    }
}

TEST(UnreadParser, mapsStreamsToCountsUntilAnEntryLacksOne)
{
    UnreadParser parser;
    // The same parser is used again below to show that a later parse replaces its unreadDict
    // instead of merging into it.
    const QMap<QString, QString> counts = parser.parseXML(parserFixture("unread-count.xml"));
    const QMap<QString, QString> expected {
        // The second entry for the same feed wins.
        { QStringLiteral("feed/http://a.example/rss"), QStringLiteral("13") },
        { QStringLiteral("user/12345/label/News"), QStringLiteral("3") },
        { QStringLiteral("user/12345/state/com.google/reading-list"), QStringLiteral("15") },
    };
    EXPECT_EQ(counts, expected);
    // unreadDict holds the map from the last parse, the same one parseXML returned.
    EXPECT_EQ(parser.unreadDict(), expected);

    // Each parse starts afresh.
    EXPECT_TRUE(parser.parseXML(QByteArray("<html/>")).isEmpty());
    EXPECT_TRUE(parser.unreadDict().isEmpty());
}

TEST(TagListParser, ordersTagsByTheSortStringThenTheRestInReplyOrder)
{
    const QString starred = QStringLiteral("user/12345/state/com.google/starred");
    const QString zebra = QStringLiteral("user/12345/label/Zebra");
    const QString apple = QStringLiteral("user/12345/label/Apple");
    const QString mango = QStringLiteral("user/12345/label/Mango");
    // The sort string is a run of 8-character sort ids. "MMMM0001ZZZZ0001AAAA0001SSSS0001" splits
    // into four ids naming mango, zebra, apple and starred, in that order.
    const struct
    {
        const char *sortString;
        QStringList expected;
    } cases[] = {
        { "MMMM0001ZZZZ0001AAAA0001SSSS0001", { mango, zebra, apple, starred } },
        // Only one named: it comes first, the others keep the reply's order.
        { "AAAA0001", { apple, starred, zebra, mango } },
        // None named (or nothing usable): all of them, sorted by id.
        { "", { apple, mango, zebra, starred } },
        { "XXXX9999", { apple, mango, zebra, starred } },
        { "AAAA00", { apple, mango, zebra, starred } },
        // A trailing partial piece and unknown pieces are passed over.
        { "XXXX9999ZZZZ0001MMMM", { zebra, starred, apple, mango } },
    };
    // One fixture for every row, but a new parser per row; objects() must match the order that
    // parseXML returned.
    const QByteArray reply = parserFixture("tag-list.xml");
    for (const auto &row : cases) {
        TagListParser parser;
        EXPECT_EQ(parser.parseXML(reply, QString::fromLatin1(row.sortString)), row.expected)
            << row.sortString;
        EXPECT_EQ(parser.objects(), row.expected);
    }
}

// The sort ids form a map: a sort id given twice names its later tag, a
// piece named twice places it twice, and a tag without a sort id follows.
TEST(TagListParser, sortIdsAreLookedUpAsAMap)
{
    // "111111112222222211111111" splits into 11111111, 22222222, 11111111. Both 11111111 map to c,
    // the later tag with that sort id, and 22222222 maps to b. d, which has no sort id, follows.
    // a, whose sort id c took over, is not listed.
    const QByteArray reply
        = "<object><list name=\"tags\">"
          "<object><string name=\"id\">a</string><string name=\"sortid\">11111111</string></object>"
          "<object><string name=\"id\">b</string><string name=\"sortid\">22222222</string></object>"
          "<object><string name=\"id\">c</string><string name=\"sortid\">11111111</string></object>"
          "<object><string name=\"id\">d</string></object>"
          "</list></object>";
    EXPECT_EQ(TagListParser().parseXML(reply, QStringLiteral("111111112222222211111111")),
              QStringList({ QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("c"),
                            QStringLiteral("d") }));
}

TEST(TagListParser, garbageGivesNoTags)
{
    // Unparsable bytes give no tags, even when the sort string is well formed.
    EXPECT_TRUE(TagListParser().parseXML(QByteArray("oops"), QStringLiteral("AAAA0001")).isEmpty());
}

TEST(PrefsParser, answersTheOrderingOfTheRequestedStreamOnly)
{
    // The fixture holds one stream whose list has an id and no value. The check confirms that it
    // is there, and the copy below is made without it.
    const QByteArray withBrokenStream = parserFixture("preference-streams.xml");
    const QByteArray broken = "<list name=\"user/12345/label/Broken\"><object><string "
                              "name=\"id\">subscription-ordering</string></object></list>";
    ASSERT_TRUE(withBrokenStream.contains(broken));
    QByteArray reply = withBrokenStream;
    reply.replace(broken, "");

    const struct
    {
        const char *node;
        const char *ordering;
    } cases[] = {
        { "/state/com.google/root", "AAAA0001BBBB0002" },
        { "/label/News", "CCCC0003DDDD0004" },
        // A label whose name holds "/" keeps it.
        { "/label/Tech/Gadgets", "EEEE0005" },
        { "/label/Unknown", "" },
    };
    // The cleaned reply answers each node's ordering. The fixture with the broken stream answers
    // empty for every node, including those whose own streams are intact.
    for (const auto &row : cases) {
        const QString node = QString::fromLatin1(row.node);
        const QString answer = PrefsParser().parseXML(reply, node);
        EXPECT_EQ(answer, QString::fromLatin1(row.ordering)) << row.node;
        // An unknown node gives an empty string, not a null one.
        EXPECT_FALSE(answer.isNull());
        // One stream with more ids than values: nothing of the reply is trusted.
        EXPECT_EQ(PrefsParser().parseXML(withBrokenStream, node), QStringLiteral("")) << row.node;
    }
    EXPECT_EQ(PrefsParser().parseXML(QByteArray("<html>"), QStringLiteral("/label/News")),
              QStringLiteral(""));
}

TEST(PrefsParser, nodePathDropsTheUserPart)
{
    // The "user/<id>" part is dropped and everything from the next slash on is kept, further
    // slashes included. When nothing follows the user part, the result is a null QString.
    EXPECT_EQ(PrefsParser::nodePathForStreamId(QStringLiteral("user/1/state/com.google/root")),
              QStringLiteral("/state/com.google/root"));
    EXPECT_EQ(PrefsParser::nodePathForStreamId(QStringLiteral("user/-/label/A/B")),
              QStringLiteral("/label/A/B"));
    EXPECT_EQ(PrefsParser::nodePathForStreamId(QStringLiteral("user/1")), QString());
}

TEST(SearchParser, readsItemIdsInOrderSkippingResultsWithoutOne)
{
    // Item ids stay text, a leading minus included, and come back in reply order.
    EXPECT_EQ(SearchParser().parseXML(parserFixture("search.xml")),
              QStringList({ QStringLiteral("-8793412345678901234"),
                            QStringLiteral("1234567890123456789") }));
    EXPECT_TRUE(SearchParser().parseXML(QByteArray()).isEmpty());
}

TEST(SearchParser, likersGiveTriplesWithEmptyTextForMissingPieces)
{
    // Each liker is an id, name and location triple in reply order; a missing piece becomes an
    // empty string, never a null one.
    const QList<Liker> likers = SearchParser().parseLikers(parserFixture("likers.xml"));
    const QList<Liker> expected {
        { QStringLiteral("11111111111111111111"), QStringLiteral("Ann Example"),
          QStringLiteral("Oslo") },
        { QStringLiteral("22222222222222222222"), QStringLiteral("Bob"), QStringLiteral("") },
        { QStringLiteral(""), QStringLiteral(""), QStringLiteral("Nowhere") },
    };
    EXPECT_EQ(likers, expected);
    for (const Liker &liker : likers) {
        EXPECT_FALSE(liker.userId.isNull());
        EXPECT_FALSE(liker.location.isNull());
    }
    // A reply that breaks off inside its first tag gives no likers.
    EXPECT_TRUE(SearchParser().parseLikers(QByteArray("<nope")).isEmpty());
}

namespace {

// Keeps replies in a map so the test can check what was stored and preload older text.
class MemoryListArchive : public ListReplyArchive
{
public:
    void storeReply(const QString &key, const QString &text) override { stored[key] = text; }
    // A key never stored gives a default-constructed QString.
    QString loadReply(const QString &key) override { return stored.value(key); }

    QMap<QString, QString> stored;
};

} // namespace

TEST(ListReplyFallback, keepsServiceRepliesAndFallsBackToTheArchiveOtherwise)
{
    const QString good = QStringLiteral("<object><list/></object>");
    const QString older = QStringLiteral("<object><list name=\"old\"/></object>");

    MemoryListArchive archive;
    // A reply that reads as a list object is returned as text and also stored under
    // "unreadCounts".
    EXPECT_EQ(UnreadCounts::textForReply(good.toUtf8(), archive), good);
    EXPECT_EQ(archive.stored.value(QStringLiteral("unreadCounts")), good);

    archive.stored[QStringLiteral("allTags")] = older;
    // Each bad reply (empty, an HTML page, a leading space before the object, an invalid byte)
    // returns the archived older text and leaves the archive unchanged.
    for (const QByteArray &bad :
         { QByteArray(), QByteArray("<html>Service error</html>"),
           QByteArray(" <object><list/></object>"), QByteArray("<object><\xff") }) {
        EXPECT_EQ(TagList::textForReply(bad, archive), older) << bad.constData();
        EXPECT_EQ(archive.stored.value(QStringLiteral("allTags")), older);
    }

    MemoryListArchive empty;
    // With nothing archived, a bad reply answers an empty, non-null string, and nothing is stored.
    const QString none = TagList::textForReply(QByteArray("<html/>"), empty);
    EXPECT_EQ(none, QStringLiteral(""));
    EXPECT_FALSE(none.isNull());
    EXPECT_TRUE(empty.stored.isEmpty());
}
