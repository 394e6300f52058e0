/*
 * Tests the readers of item id lists and state changes. PostsParser turns a JSON or XML itemRefs
 * reply into records of id, timestamp and last direct stream id. ItemIdListParser's streaming
 * readers are checked against its tree-based readers on odd input. State changes take their action
 * from the stream id: a deleted/ prefix marks a removal, and a broadcast is told apart as the
 * user's own or a friend's by comparing the user id with the own id. That own id is fetched from
 * the client once per parse. Repeated ids keep what their first occurrence said.
 */
#include "data/parsers/PostsParser.h"
#include "data/reader/ReaderConstants.h"
#include "tests/data/ParserFixtures.h"

#include <gtest/gtest.h>

using namespace tavik;
using tavik::test::parserFixture;
using tavik::test::StubServiceClient;

TEST(ItemIdList, jsonRefsGiveIdTimestampAndTheLastDirectStream)
{
    // The last expected record has no id or timestamp and is still kept, because only its stream
    // is present.
    const QList<ItemIdRecord> records
        = PostsParser().parseIDsFromJSON(parserFixture("item-ids.json"));
    const QList<ItemIdRecord> expected {
        { QStringLiteral("-8793412345678901234"), QStringLiteral("1304424000123456"),
          QStringLiteral("user/12345/state/com.google/read") },
        { QStringLiteral("42"), QStringLiteral("1304424000000000"), QStringLiteral("") },
        { QStringLiteral("43"), QStringLiteral("1304424000000001"), QStringLiteral("") },
        { QStringLiteral(""), QStringLiteral(""), QStringLiteral("user/12345/label/News") },
    };
    EXPECT_EQ(records, expected);
}

TEST(ItemIdList, jsonThatIsNotTheIdListGivesNothing)
{
    for (const char *reply :
         { "", " {\"itemRefs\":[{\"id\":\"1\"}]}", "{\"items\":[]}", "<html>", "{\"itemRefs\":[",
           "{\"itemRefs\":{\"id\":\"1\"}}", "{\"itemRefsX\":[{\"id\":\"1\"}]" }) {
        // Even a space before the object, a truncated reply, an object in place of the array, or a
        // misspelled key yields no records.
        EXPECT_TRUE(PostsParser().parseIDsFromJSON(QByteArray(reply)).isEmpty()) << reply;
    }
    // Numbers written as JSON numbers read the same as strings.
    const QList<ItemIdRecord> numeric = PostsParser().parseIDsFromJSON(
        QByteArray(R"({"itemRefs":[{"id":-5,"timestampUsec":7,"directStreamIds":["s"]}]})"));
    ASSERT_EQ(numeric.size(), 1);
    EXPECT_EQ(numeric[0],
              (ItemIdRecord { QStringLiteral("-5"), QStringLiteral("7"), QStringLiteral("s") }));
}

// The direct reader keeps what the general reader's tree keeps, also where
// the reply is odd: repeated keys, escapes, non-text values, a missing
// comma (which the general reader forgives), nesting past its limit.
TEST(ItemIdList, directJsonReaderGivesTheTreesRecords)
{
    // 600 nested arrays exceed the reader's depth limit, so the whole reply gives nothing.
    const QByteArray tooDeep
        = "{\"itemRefs\":[{\"x\":" + QByteArray(600, '[') + QByteArray(600, ']') + "}]}";
    const struct
    {
        QByteArray reply;
        QList<ItemIdRecord> expected;
    } cases[] = {
        { R"({"itemRefs":[{"id":"1","id":"2","timestampUsec":3}],"itemRefs":[{"id":"4"}]})",
          { { QStringLiteral("4"), QStringLiteral(""), QStringLiteral("") } } },
        { R"({"itemRefs":[{"i\u0064":"\u00e9\/x","directStreamIds":["a",{"b":1}]}]})",
          { { QStringLiteral("\u00e9/x"), QStringLiteral(""), QStringLiteral("") } } },
        { R"({"itemRefs":[{"id":1.5,"timestampUsec":true,"directStreamIds":"s"} "x", []]})",
          // Three elements without an id are one record, as any repeated id.
          { { QStringLiteral(""), QStringLiteral(""), QStringLiteral("") } } },
        // Refs of one stream after another share its text; a different
        // one, or the same written with an escape, is read afresh.
        { R"({"itemRefs":[{"id":"1","directStreamIds":["a"]},{"id":"2","directStreamIds":["b"]},)"
          R"({"id":"3","directStreamIds":["b"]},{"id":"4","directStreamIds":["\u0062x"]},)"
          R"({"id":"5","directStreamIds":["bx","a"]},{"id":"6","directStreamIds":["a",""]}]})",
          { { QStringLiteral("1"), QStringLiteral(""), QStringLiteral("a") },
            { QStringLiteral("2"), QStringLiteral(""), QStringLiteral("b") },
            { QStringLiteral("3"), QStringLiteral(""), QStringLiteral("b") },
            { QStringLiteral("4"), QStringLiteral(""), QStringLiteral("bx") },
            { QStringLiteral("5"), QStringLiteral(""), QStringLiteral("a") },
            { QStringLiteral("6"), QStringLiteral(""), QStringLiteral("") } } },
        // A string is no list of refs or of streams, though a tree of values
        // would make a list of its characters.
        { R"({"itemRefs":"abc"})", {} },
        { R"({"itemRefs":[{"id":"1","directStreamIds":"abc"}]})",
          { { QStringLiteral("1"), QStringLiteral(""), QStringLiteral("") } } },
        { R"({"itemRefs":[{"id":"1"},]})", {} },
        { R"({"itemRefs":[{"id":"\ud800"}]})", {} },
        { R"({"itemRefs":[{"id":"1"}]} x)", {} },
        { R"({"itemRefs":[{"id":"a\x"}]})", {} },
        { tooDeep, {} },
    };
    // The direct reader and the tree reader must agree on every case. In the first case the later
    // duplicate key wins at both levels, so only the second itemRefs array, with id "4", survives.
    for (const auto &[reply, expected] : cases) {
        EXPECT_EQ(ItemIdListParser::parseIDsFromJSON(reply), expected) << reply.constData();
        EXPECT_EQ(ItemIdListParser::parseIDsFromJSONTree(reply), expected) << reply.constData();
    }
}

TEST(ItemIdList, stateChangesTellOwnSharesFromFriendsShares)
{
    // The stub answers with this own id and counts how often it was asked.
    StubServiceClient client(QStringLiteral("01234567890123456789"));
    PostsParser parser;
    parser.setGoogcon(&client);
    const QList<StateChange> changes = parser.parseStateChanges(parserFixture("state-changes.xml"));
    const QList<StateChange> expected {
        // Only the last direct stream id counts.
        { QStringLiteral("101"), QStringLiteral("1304424000000101"), QStringLiteral("read"),
          false },
        { QStringLiteral("102"), QStringLiteral("1304424000000102"), QStringLiteral("starred"),
          true },
        { QStringLiteral("103"), QStringLiteral("1304424000000103"), QStringLiteral("broadcast"),
          false },
        { QStringLiteral("104"), QStringLiteral("1304424000000104"),
          QStringLiteral("broadcast-friends"), false },
        // "-" is not the own id as the service spells it here.
        { QStringLiteral("105"), QStringLiteral("1304424000000105"),
          QStringLiteral("broadcast-friends"), false },
        // 106 has no direct stream id and is skipped.
        { QStringLiteral("107"), QStringLiteral("1304424000000107"), QStringLiteral("broadcast"),
          true },
    };
    EXPECT_EQ(changes, expected);
    // The own id is fetched once for the whole parse, not once per share.
    EXPECT_EQ(client.selfIdRequests, 1);
}

TEST(ItemIdList, sharesAreSkippedWhileTheOwnIdIsUnknown)
{
    // With an empty own id, no broadcast can be told apart as own or a friend's, so both kinds are
    // dropped and only read and starred remain.
    StubServiceClient client(QStringLiteral(""));
    PostsParser parser;
    parser.setGoogcon(&client);
    QStringList actions;
    for (const StateChange &change : parser.parseStateChanges(parserFixture("state-changes.xml")))
        actions << change.genericID + QLatin1Char(':') + change.action;
    EXPECT_EQ(actions, QStringList({ QStringLiteral("101:read"), QStringLiteral("102:starred") }));

    // Without a client at all, the same.
    EXPECT_EQ(PostsParser().parseStateChanges(parserFixture("state-changes.xml")).size(), 2);
}

// The listing read as it streams gives what its whole tree gives, also
// where the reply is odd: items beside the lists, lists beside the root's,
// another root, a reply broken after its items.
TEST(ItemIdList, streamedStateChangesAreTheTreesChanges)
{
    // Builds one XML item: numeric id, timestamp 7, and a one-entry directStreamIds list.
    const auto item = [](const char *id, const char *stream) {
        return QByteArray(R"(<object><number name="id">)") + id
            + R"(</number><number name="timestampUsec">7</number><list name="directStreamIds">)"
              R"(<string>)"
            + stream + "</string></list></object>";
    };
    const QByteArray read = item("1", "user/-/state/com.google/read");
    const QByteArray starred = item("2", "deleted/user/-/state/com.google/starred");
    // The user id in this stream equals self, so it becomes an own broadcast.
    const QByteArray share = item("3", "user/01234567890123456789/state/com.google/broadcast");
    const struct
    {
        const char *name;
        QByteArray reply;
        qsizetype changes;
    } cases[] = {
        { "the fixture", parserFixture("state-changes.xml"), 6 },
        { "two lists", "<object><list>" + read + "</list><list>" + starred + "</list></object>",
          2 },
        { "an item beside the list", "<object>" + read + "<list>" + share + "</list></object>", 1 },
        { "items nested deeper", "<object><list><list>" + read + "</list></list></object>", 0 },
        { "another root", "<list><list>" + read + "</list></list>", 0 },
        { "broken after its items", "<object><list>" + read + starred + "</list>", 0 },
        { "not an item", "<object><list><string>x</string>" + share + "</list></object>", 1 },
        { "empty", QByteArray(), 0 },
    };
    // Stands in for the client's own-id lookup that the parsers call.
    const auto self = [] { return QStringLiteral("01234567890123456789"); };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        // The streaming reader must give the same list as the tree reader, and the expected count
        // pins that both skip items outside the root object's lists or after a broken end.
        const QList<StateChange> streamed = ItemIdListParser::parseStateChanges(row.reply, self);
        EXPECT_EQ(streamed, ItemIdListParser::parseStateChangesFromTree(row.reply, self));
        EXPECT_EQ(streamed.size(), row.changes);
    }
}

TEST(ItemIdList, stateChangeActionsByStreamId)
{
    // This own id decides broadcast versus broadcast-friends in the rows below.
    const auto self = [] { return QStringLiteral("01234567890123456789"); };
    const struct
    {
        const char *streamId;
        bool kept;
        const char *action;
        bool deleted;
    } cases[] = {
        { "user/01234567890123456789/state/com.google/read", true, "read", false },
        { "deleted/user/01234567890123456789/state/com.google/starred", true, "starred", true },
        { "user/01234567890123456789/state/com.google/kept-unread", true, "kept-unread", false },
        { "user/01234567890123456789/state/com.google/broadcast", true, "broadcast", false },
        { "user/55555555555555555555/state/com.google/broadcast", true, "broadcast-friends",
          false },
        { "deleted/user/01234567890123456789/state/com.google/broadcast", true, "broadcast", true },
        { "com.google/broadcast", false, "broadcast", false },
    };
    for (const auto &row : cases) {
        StateChange change;
        // Returns false when the stream has no user/ part to read an action from. When it returns
        // true, the action is the last path segment, a different user's broadcast becomes
        // broadcast-friends, and a deleted/ prefix sets deleted.
        EXPECT_EQ(ItemIdListParser::stateChangeFor(QString::fromLatin1(row.streamId), self, change),
                  row.kept)
            << row.streamId;
        if (row.kept) {
            EXPECT_EQ(change.action, QString::fromLatin1(row.action)) << row.streamId;
            EXPECT_EQ(change.deleted, row.deleted) << row.streamId;
        }
    }
}

TEST(ItemIdList, xmlIdListsReadTheLastNumbers)
{
    // The fixture holds seven items, so this expects seven records and seven unread ids.
    const QByteArray reply = parserFixture("state-changes.xml");
    const QList<ItemIdRecord> records = PostsParser().parseIDs(reply);
    ASSERT_EQ(records.size(), 7);
    EXPECT_EQ(records[0],
              (ItemIdRecord { QStringLiteral("101"), QStringLiteral("1304424000000101"),
                              QStringLiteral("user/01234567890123456789/state/com.google/read") }));
    // Item 106 has no direct stream id, so its stream is empty. The state change readers skip it.
    EXPECT_EQ(records[5].directStreamId, QStringLiteral(""));
    const QStringList ids = PostsParser().parseUnreadIDs(reply);
    ASSERT_EQ(ids.size(), 7);
    // Unread ids are the numeric ids with kItemIdPrefix in front.
    EXPECT_EQ(ids[0], kItemIdPrefix + QStringLiteral("101"));
    EXPECT_TRUE(PostsParser().parseIDs(QByteArray("garbage")).isEmpty());
    EXPECT_TRUE(PostsParser().parseStateChanges(QByteArray("garbage")).isEmpty());
}

// A reply naming one item over and over gives it once, with what its first
// occurrence said; other items keep their order.
TEST(ItemIdList, repeatedIdsKeepTheirFirstOccurrence)
{
    // Item 7 occurs first and last, with 20000 refs to item 5 in between, so the first occurrence
    // must win even across a large reply.
    QByteArray json = R"({"itemRefs":[{"id":"7","timestampUsec":"1","directStreamIds":["a"]},)";
    for (int n = 0; n < 20000; ++n)
        json += R"({"id":"5","timestampUsec":")" + QByteArray::number(n + 2)
            + R"(","directStreamIds":["b"]},)";
    json += R"({"id":"7","timestampUsec":"9","directStreamIds":["c"]},{"id":"8"}]})";
    // The later "7" with timestamp 9 and stream c is dropped, while "8" keeps its place at the
    // end.
    const QList<ItemIdRecord> expected {
        { QStringLiteral("7"), QStringLiteral("1"), QStringLiteral("a") },
        { QStringLiteral("5"), QStringLiteral("2"), QStringLiteral("b") },
        { QStringLiteral("8"), QStringLiteral(""), QStringLiteral("") },
    };
    EXPECT_EQ(PostsParser().parseIDsFromJSON(json), expected);

    const auto item = [](const char *id, const char *stamp, const char *stream) {
        return QByteArray(R"(<object><number name="id">)") + id
            + R"(</number><number name="timestampUsec">)" + stamp
            + R"(</number><list name="directStreamIds"><string>)" + stream
            + "</string></list></object>";
    };
    // Item 5 repeats 5001 times as read and then appears once as starred, before item 6.
    QByteArray xml = "<object><list name=\"itemRefs\">";
    xml += item("5", "1", "user/1/state/com.google/read");
    for (int n = 0; n < 5000; ++n)
        xml += item("5", "2", "user/1/state/com.google/read");
    xml += item("5", "3", "user/1/state/com.google/starred");
    xml += item("6", "4", "user/1/state/com.google/read");
    xml += "</list></object>";
    // State changes drop repeats of the same id and action. Item 5 as starred is a different
    // action, so it stays, with its own timestamp 3.
    const QList<StateChange> changes {
        { QStringLiteral("5"), QStringLiteral("1"), QStringLiteral("read"), false },
        { QStringLiteral("5"), QStringLiteral("3"), QStringLiteral("starred"), false },
        { QStringLiteral("6"), QStringLiteral("4"), QStringLiteral("read"), false },
    };
    EXPECT_EQ(PostsParser().parseStateChanges(xml), changes);
    // The id records keep one entry per id, with item 5's first timestamp. The unread ids follow
    // the same order without repeats.
    const QList<ItemIdRecord> records = PostsParser().parseIDs(xml);
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0].timestamp, QStringLiteral("1"));
    EXPECT_EQ(records[1].genericID, QStringLiteral("6"));
    EXPECT_EQ(PostsParser().parseUnreadIDs(xml),
              QStringList({ kItemIdPrefix + "5", kItemIdPrefix + "6" }));
}
