/*
 * Checks the form POSTs that GoogleConnector sends, against the fixture's local server. A table of
 * write cases gives, for each write, the target path, the exact body expected with the token, and
 * whether a failed send must land in the write queue. Several tests walk that table. The fixture
 * routes every request that has no route of its own to one reply, held under a mutex and swapped
 * per test through answerWrites. The other tests pin how replies are read: only a bare "OK" counts
 * as done, quick-add has its own endings, null arguments are handled, mark-all-as-read cleans its
 * stream, and activity notifications bracket each write.
 */
#include "data/reader/GoogleConnector.h"
#include "platform/NotificationCenter.h"
#include "tests/data/ReaderClientFixture.h"

#include <QRegularExpression>

namespace tavik::test {
namespace {

// Serves as both feed id and post id of the sample article, so every article write carries it in
// the "i=" field of the expected bodies.
const QString ItemId = QStringLiteral("tag:google.com,2005:reader/item/5d0cfa30041d4348");

// Each field holds characters that the form escaping must change, so the bodies show how every
// field is encoded. For example, the title "A+B" goes out as "title=A%2BB", and the content "<p>"
// goes out as "snippet=%3Cp%3E".
ArticlePtr sampleArticle()
{
    ArticlePtr article = Article::createDetached();
    article->setFeedID(ItemId);
    article->setPostID(ItemId);
    article->setSourceID(QStringLiteral("feed/http://example.com/rss?a=1&b=2"));
    article->setTitle(QStringLiteral("A+B"));
    article->setLinkurl(QStringLiteral("http://x.com/a?b=c"));
    article->setContent(QStringLiteral("<p>"));
    article->setSummary(QStringLiteral("short"));
    article->setFeed(QStringLiteral("Feed #1"));
    return article;
}

// Signs in through ReaderClientTest and answers writes with a reply the test can change between
// calls.
class GoogleConnectorWrites : public ReaderClientTest
{
protected:
    void SetUp() override
    {
        ReaderClientTest::SetUp();
        // The fallback copies m_reply under m_replyMutex, so a reply set through answerWrites is
        // never read half-written by the server callback.
        m_server.setFallback([this](const TestHttpRequest &, TestServerState &) {
            QMutexLocker locker(&m_replyMutex);
            return m_reply;
        });
    }
    // Changes the answer for every request that has no route of its own, the token request
    // included unless a route overrides it.
    void answerWrites(const TestHttpResponse &reply)
    {
        QMutexLocker locker(&m_replyMutex);
        m_reply = reply;
    }

    QMutex m_replyMutex;
    // A 200 reply whose body is exactly "OK" is the only reply the connector counts as done, so by
    // default every write succeeds and nothing is queued.
    TestHttpResponse m_reply = TestHttpResponse::text(200, "OK");
};

// Hex of the escaped text: "feed/x", "feed/a%20b" and "http://x.com/".
const QByteArray HexFeedX = "%66%65%65%64%2f%78";
const QByteArray HexFeedAB = "%66%65%65%64%2f%61%25%32%30%62";
const QByteArray HexAddress = "%68%74%74%70%3a%2f%2f%78%2e%63%6f%6d%2f";
const QByteArray I = "i=tag:google.com,2005:reader/item/5d0cfa30041d4348";
const QByteArray EditTag = "/reader/api/0/edit-tag?client=scroll";
const QByteArray SubscriptionEdit = "/reader/api/0/subscription/edit?client=scroll";

// One row of the write table, shared by the body, queue and notification tests.
struct WriteCase
{
    const char *name;
    std::function<void(GoogleConnector &)> write;
    // Path plus query, compared with the request target and, for queued rows, with the queued URL
    // through serverUrl.
    QByteArray target;
    QByteArray body; // as sent with the token "tok123"
    bool queued; // a failure goes to the write queue
};

// Every write of the client, once, with the request it must send.
QList<WriteCase> writeCases()
{
    // Each lambda captures a copy of this pointer, so all article rows write the same article.
    const ArticlePtr a = sampleArticle();
    return {
        { "setRead", [a](GoogleConnector &c) { c.setRead(a); }, EditTag,
          "ac=edit-tags&a=user/-/state/com.google/read&r=user/-/state/com.google/kept-unread&" + I
              + "&T=tok123",
          true },
        { "setUnRead", [a](GoogleConnector &c) { c.setUnRead(a); }, EditTag,
          "ac=edit-tags&r=user/-/state/com.google/read&a=user/-/state/com.google/kept-unread&" + I
              + "&T=tok123",
          true },
        { "setFavor", [a](GoogleConnector &c) { c.setFavor(a); }, EditTag,
          "ac=edit-tags&a=user/-/state/com.google/starred&" + I + "&T=tok123", true },
        { "setUnFavor", [a](GoogleConnector &c) { c.setUnFavor(a); }, EditTag,
          "ac=edit-tags&r=user/-/state/com.google/starred&" + I + "&T=tok123", true },
        { "setShare", [a](GoogleConnector &c) { c.setShare(a); }, EditTag,
          "ac=edit-tags&a=user/-/state/com.google/broadcast&" + I + "&T=tok123", true },
        { "setUnShare", [a](GoogleConnector &c) { c.setUnShare(a); }, EditTag,
          "ac=edit-tags&r=user/-/state/com.google/broadcast&" + I + "&T=tok123", true },
        { "setLike", [a](GoogleConnector &c) { c.setLike(a); }, EditTag,
          "ac=edit-tags&a=user/-/state/com.google/like&" + I + "&T=tok123", true },
        { "setUnLike", [a](GoogleConnector &c) { c.setUnLike(a); }, EditTag,
          "ac=edit-tags&r=user/-/state/com.google/like&" + I + "&T=tok123", true },
        { "setClicked", [a](GoogleConnector &c) { c.setClicked(a); }, EditTag,
          "a=user/-/state/com.google/tracking-item-link-used&s=feed/http://example.com/"
          "rss?a%3D1%26b%3D2&"
              + I + "&T=tok123",
          true },
        { "editTagsForPost",
          [a](GoogleConnector &c) {
              // The empty label produces no field, "A&B" is escaped to A%26B, and the body starts
              // with async=true. Unlike the other edit-tag writes, this one is never queued.
              c.editTagsForPost(a, { QStringLiteral("News"), QString(""), QStringLiteral("A&B") },
                                { QStringLiteral("Old") });
          },
          EditTag,
          "async=true&a=user/-/label/News&a=user/-/label/A%26B&r=user/-/label/Old&" + I
              + "&T=tok123",
          false },
        { "editTagsForPost, nothing to change",
          [a](GoogleConnector &c) { c.editTagsForPost(a, {}, {}); }, EditTag,
          "async=true&" + I + "&T=tok123", false },
        { "addComment", [a](GoogleConnector &c) { c.addComment(a, QStringLiteral("nice & true")); },
          "/reader/api/0/comment/edit?client=scroll",
          "s=user/-/state/com.google/broadcast&" + I
              + "&action=addcomment&output=json&comment=nice%20%26%20true&T=tok123",
          false },
        { "setShareWithNote",
          [a](GoogleConnector &c) { c.setShareWithNote(a, QStringLiteral("my note")); },
          "/reader/api/0/item/edit?&client=link-bookmarklet-form",
          "title=A%2BB&url=http://x.com/a?b%3Dc&annotation=my%20note&share=true&linkify=false"
          "&snippet=%3Cp%3E&srcTitle=Feed%20%231&srcUrl=Feed%20%231&T=tok123",
          false },
        { "addNote with title",
          [](GoogleConnector &c) {
              // The list passed here never reaches the body. A non-empty title comes first as
              // title=, and the boolean becomes share=true or share=false.
              c.addNote(QStringLiteral("hello world"), QStringLiteral("T1"),
                        { QStringLiteral("ignored") }, true);
          },
          "/reader/api/0/item/edit?client=scroll",
          "title=T1&snippet=hello%20world&share=true&linkify=true&T=tok123", false },
        { "addNote without title",
          [](GoogleConnector &c) { c.addNote(QStringLiteral("n"), QString(), {}, false); },
          "/reader/api/0/item/edit?client=scroll", "snippet=n&share=false&linkify=true&T=tok123",
          false },
        { "removeNote", [](GoogleConnector &c) { c.removeNote(ItemId); },
          "/reader/api/0/item/delete?client=scroll", I + "&T=tok123", false },
        { "setLabel",
          [](GoogleConnector &c) {
              // The stream is escaped to "feed/a%20b" and then every byte of that is sent as %xx,
              // which is what HexFeedAB holds.
              c.setLabel(QStringLiteral("user/-/label/Tech"), QStringLiteral("feed/a b"));
          },
          SubscriptionEdit, "ac=edit&a=user/-/label/Tech&s=" + HexFeedAB + "&T=tok123", true },
        { "unsetLabel",
          [](GoogleConnector &c) {
              c.unsetLabel(QStringLiteral("user/-/label/Tech"), QStringLiteral("feed/a b"));
          },
          SubscriptionEdit, "ac=edit&r=user/-/label/Tech&s=" + HexFeedAB + "&T=tok123", true },
        { "setName",
          [](GoogleConnector &c) {
              // The title is escaped ("; " becomes %3B%20). Unlike setLabel on the same endpoint,
              // a failed setName is not queued.
              c.setName(QStringLiteral("New; title"), QStringLiteral("feed/x"));
          },
          SubscriptionEdit, "ac=edit&t=New%3B%20title&s=" + HexFeedX + "&T=tok123", false },
        { "renameFolder",
          [](GoogleConnector &c) {
              // The new name gains the user/-/label/ prefix, and each feed gives its own s= field
              // in the order passed.
              c.renameFolder(QStringLiteral("user/-/label/Old"), QStringLiteral("New"),
                             { QStringLiteral("feed/a"), QStringLiteral("feed/b") });
          },
          SubscriptionEdit,
          "ac=edit&r=user/-/label/Old&a=user/-/label/New&s=feed/a&s=feed/b&T=tok123", false },
        { "subscribeToFeed",
          [](GoogleConnector &c) { c.subscribeToFeed(QStringLiteral("http://x.com/")); },
          "/reader/api/0/subscription/quickadd?client=screen&output=xml",
          "ac=subscribe&quickadd=" + HexAddress + "&T=tok123", false },
        { "unsubscribeFromFeed",
          [](GoogleConnector &c) { c.unsubscribeFromFeed(QStringLiteral("feed/x")); },
          "/reader/api/0/subscription/edit?client=screen",
          "ac=unsubscribe&s=" + HexFeedX + "&T=tok123", false },
        { "disableLabel",
          [](GoogleConnector &c) { c.disableLabel(QStringLiteral("user/-/label/A=B")); },
          "/reader/api/0/disable-tag?client=settings", "s=user/-/label/A%3DB&T=tok123", false },
        { "markAllAsRead",
          [](GoogleConnector &c) { c.markAllAsRead(QStringLiteral("feed/x")); },
          "/reader/api/0/mark-all-as-read?client=scroll",
          {},
          false },
    };
}

// With the default OK reply, every write first fetches a token with its own request and then
// posts, so exactly two requests are seen per write.
TEST_F(GoogleConnectorWrites, sendsEachBodyByteExactAfterAFreshToken)
{
    signIn();
    for (const WriteCase &row : writeCases()) {
        SCOPED_TRACE(row.name);
        // Clears the server's log so that the count of two belongs to this row alone.
        m_server.clearRequests();
        row.write(m_connector);
        const QList<TestHttpRequest> requests = m_server.requests();
        ASSERT_EQ(requests.size(), 2);
        EXPECT_EQ(requests[0].target, "/reader/api/0/token");
        EXPECT_EQ(requests[1].method, "POST");
        EXPECT_EQ(requests[1].target, row.target);
        // The body of mark-all-as-read holds the time; its own test reads it.
        if (!row.body.isEmpty()) {
            // The body must match byte for byte, field order included.
            EXPECT_EQ(requests[1].body, row.body);
        }
        EXPECT_EQ(requests[1].header("Content-Type"), "application/x-www-form-urlencoded");
        EXPECT_EQ(requests[1].header("Authorization"), "Bearer access-1");
    }
    // Every write was answered OK, so none of them queued anything.
    EXPECT_TRUE(queued().isEmpty());
}

// The token fetch is refused and every write gets 400, so each write fails. Only rows marked
// queued may leave one entry in the queue.
TEST_F(GoogleConnectorWrites, aRefusedWriteOfTheQueuedKindIsQueuedAsSentWithoutAToken)
{
    signIn();
    m_server.route("GET", "/reader/api/0/token", TestHttpResponse::text(403, "denied"));
    answerWrites(TestHttpResponse::text(400, "Error"));
    for (const WriteCase &row : writeCases()) {
        SCOPED_TRACE(row.name);
        // Clears the fixture's queue record so the size check counts this row only.
        m_queued.clear();
        row.write(m_connector);
        const QList<QueuedWrite> entries = queued();
        ASSERT_EQ(entries.size(), row.queued ? 1 : 0);
        if (!row.queued)
            continue;
        EXPECT_EQ(entries[0].url, serverUrl(row.target));
        QByteArray expected = row.body;
        // Cutting the token's length off the expected body leaves it ending in "&T=". The queued
        // body carries the token field empty, because no token was obtained.
        expected.chop(int(qstrlen(Token)));
        EXPECT_EQ(entries[0].body.toUtf8(), expected);
        EXPECT_TRUE(expected.endsWith("&T="));
    }
}

TEST_F(GoogleConnectorWrites, shareWithNoteChoosesTheSnippetByTheEscapedContent)
{
    // Content whose escaped form is longer than two characters is the snippet;
    // otherwise the summary is, even when encoding for the form lengthens it.
    const QList<QPair<QString, QByteArray>> rows = {
        { QStringLiteral("<p>"), "%3Cp%3E" },     { QString::fromUtf8("é"), "%C3%A9" },
        { QStringLiteral("abc"), "abc" },         { QStringLiteral("ab"), "the%20summary" },
        { QStringLiteral("&"), "the%20summary" }, { QStringLiteral("#;"), "the%20summary" },
        { QString(), "the%20summary" },
    };
    // Captures the snippet field up to the next "&". This works because escaped content never
    // contains a raw "&".
    const QRegularExpression snippet(QStringLiteral("&snippet=([^&]*)&"));
    // The rows cover content on both sides of the choice, including empty content. "é" is kept as
    // the snippet and sent as its UTF-8 bytes, %C3%A9.
    for (const auto &[content, expected] : rows) {
        SCOPED_TRACE(content.toStdString());
        ArticlePtr article = sampleArticle();
        article->setContent(content);
        article->setSummary(QStringLiteral("the summary"));
        // The default OK reply makes the share succeed, and the last logged request is that
        // share's POST.
        EXPECT_TRUE(m_connector.setShareWithNote(article, QStringLiteral("n")));
        const auto match = snippet.match(QString::fromUtf8(m_server.requests().last().body));
        ASSERT_TRUE(match.hasMatch());
        EXPECT_EQ(match.captured(1).toUtf8(), expected);
    }
}

// A trailing newline, lower case, an empty body or a non-200 status all count as failure, whatever
// the body says.
TEST_F(GoogleConnectorWrites, countsOnlyTheExactReplyOKAsDoneAndQueuesTheRest)
{
    struct Row
    {
        TestHttpResponse reply;
        bool done;
    };
    const QList<Row> rows = {
        { TestHttpResponse::text(200, "OK"), true },
        { TestHttpResponse::text(200, "OK\n"), false },
        { TestHttpResponse::text(200, "ok"), false },
        { TestHttpResponse::text(200, ""), false },
        { TestHttpResponse::text(500, "OK "), false },
    };
    const ArticlePtr article = sampleArticle();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.reply.body.toStdString());
        m_queued.clear();
        answerWrites(row.reply);
        // setRead is of the queued kind and setName is not, so a failing row leaves exactly one
        // entry, and that entry is the edit-tag write.
        EXPECT_EQ(m_connector.setRead(article), row.done);
        EXPECT_EQ(m_connector.setName(QStringLiteral("t"), QStringLiteral("feed/x")), row.done);
        // Only the queued kind enters the queue, with the body as sent.
        ASSERT_EQ(queued().size(), row.done ? 0 : 1);
        if (!row.done) {
            EXPECT_EQ(queued()[0].url, serverUrl("/reader/api/0/edit-tag?client=scroll"));
            // The token fetch still succeeds here, so the queued body keeps the token that was
            // sent.
            EXPECT_TRUE(queued()[0].body.endsWith(QStringLiteral("&T=tok123")));
        }
    }
}

TEST_F(GoogleConnectorWrites, labelWritesAnswerYesWhenNoReplyCameButNoOnARefusal)
{
    // A 200 reply whose body is not "OK" is a refusal: setLabel answers false but still queues the
    // write.
    answerWrites(TestHttpResponse::text(200, "Error"));
    EXPECT_FALSE(m_connector.setLabel(QStringLiteral("user/-/label/A"), QStringLiteral("feed/x")));
    EXPECT_EQ(queued().size(), 1);

    // With no answer at all, setLabel and unsetLabel report true because the write may have
    // happened, and each is queued. setRead reports false even though it is queued.
    takeServiceDown();
    EXPECT_TRUE(m_connector.setLabel(QStringLiteral("user/-/label/A"), QStringLiteral("feed/x")));
    EXPECT_TRUE(m_connector.unsetLabel(QStringLiteral("user/-/label/A"), QStringLiteral("feed/x")));
    EXPECT_EQ(queued().size(), 3);
    EXPECT_FALSE(m_connector.setRead(sampleArticle()));
    EXPECT_EQ(queued().size(), 4);
    // No token could be fetched, so the queued body ends with an empty token field.
    EXPECT_EQ(queued().last().body.right(3), QStringLiteral("&T="));

    // Neither delivered nor queued: not done.
    m_queueAccepts = false;
    EXPECT_FALSE(m_connector.setLabel(QStringLiteral("user/-/label/A"), QStringLiteral("feed/x")));
    EXPECT_FALSE(
        m_connector.unsetLabel(QStringLiteral("user/-/label/A"), QStringLiteral("feed/x")));
    EXPECT_EQ(queued().size(), 4);
}

// Each row's write value must equal its index, and MarkAllAsRead must be the last value.
// definition() must return that very row, so looking a write up by its enum value is an index into
// the list.
TEST(ReaderWriteTable, rowsStandInTheOrderOfTheirWrites)
{
    const QList<ReaderWriteTable::Definition> &table = ReaderWriteTable::definitions();
    ASSERT_EQ(table.size(), qsizetype(ReaderWriteTable::Write::MarkAllAsRead) + 1);
    for (qsizetype i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(table[i].name);
        EXPECT_EQ(qsizetype(table[i].write), i);
        EXPECT_EQ(&ReaderWriteTable::definition(table[i].write), &table[i]);
    }
}

// Every call answers false and nothing is queued. The null-article writes and unsetLabel send no
// request at all. setLabel with an empty argument, and markAllAsRead with an empty stream, get as
// far as the token request.
TEST_F(GoogleConnectorWrites, nilArgumentsSendNothingOrOnlyTheToken)
{
    struct Row
    {
        const char *name;
        std::function<bool()> call;
        int requests;
    };
    const QList<Row> rows = {
        { "setClicked", [&] { return m_connector.setClicked(nullptr); }, 0 },
        { "setRead", [&] { return m_connector.setRead(nullptr); }, 0 },
        { "unsetLabel label",
          [&] { return m_connector.unsetLabel(QString(), QStringLiteral("feed/x")); }, 0 },
        { "unsetLabel feed",
          [&] { return m_connector.unsetLabel(QStringLiteral("user/-/label/A"), QString()); }, 0 },
        { "setLabel label",
          [&] { return m_connector.setLabel(QString(), QStringLiteral("feed/x")); }, 1 },
        { "setLabel feed",
          [&] { return m_connector.setLabel(QStringLiteral("user/-/label/A"), QString()); }, 1 },
        { "markAllAsRead", [&] { return m_connector.markAllAsRead(QString()); }, 1 },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        m_server.clearRequests();
        EXPECT_FALSE(row.call());
        EXPECT_EQ(m_server.requests().size(), row.requests);
    }
    EXPECT_TRUE(queued().isEmpty());
}

// The ?xt= read filter is removed whatever its case and whatever state it names. The rest of the
// stream is percent-escaped except for "/" and ":". The timestamp is whole seconds followed by six
// zeros.
TEST_F(GoogleConnectorWrites, markAllAsReadStripsTheReadFilterEscapesAndSendsMicroseconds)
{
    const QList<QPair<QString, QByteArray>> rows = {
        { QStringLiteral("feed/a?xt=user/-/state/com.google/read"), "feed/a" },
        { QStringLiteral("user/-/state/com.google/reading-list?XT=user/-/state/com.google/READ"),
          "user/-/state/com.google/reading-list" },
        { QStringLiteral("feed/a?xt=user/-/state/com.google/created"), "feed/a" },
        { QStringLiteral("feed/http://x.com/f b?q=1,2&r=a+b@c"),
          "feed/http://x.com/f%20b%3Fq%3D1%2C2%26r%3Da%2Bb%40c" },
    };
    // Anchored at both ends, so no stray field may appear before s= or after the token.
    const QRegularExpression form(QStringLiteral("^s=(.*)&ts=(\\d+)000000&T=tok123$"));
    for (const auto &[stream, expected] : rows) {
        SCOPED_TRACE(stream.toStdString());
        m_server.clearRequests();
        // Each row first clears the log, so last() is this row's POST.
        EXPECT_TRUE(m_connector.markAllAsRead(stream));
        const TestHttpRequest write = m_server.requests().last();
        EXPECT_EQ(write.target, "/reader/api/0/mark-all-as-read?client=scroll");
        const auto match = form.match(QString::fromUtf8(write.body));
        ASSERT_TRUE(match.hasMatch()) << write.body.toStdString();
        EXPECT_EQ(match.captured(1).toUtf8(), expected);
    }
}

// The stream id comes back only when numResults is exactly 1. Two results, or no answer from the
// service, give an empty string, and addComment behaves the same way when the service is down.
TEST_F(GoogleConnectorWrites, subscribeAnswersTheStreamIdOnlyForExactlyOneResult)
{
    answerWrites(
        TestHttpResponse::text(200, R"({"query":"x","numResults":1,"streamId":"feed/x"})"));
    EXPECT_EQ(m_connector.subscribeToFeed(QStringLiteral("http://x.com/")),
              QStringLiteral("feed/x"));
    answerWrites(TestHttpResponse::text(200, R"({"numResults":2,"streamId":"feed/x"})"));
    EXPECT_EQ(m_connector.subscribeToFeed(QStringLiteral("http://x.com/")), QString());
    takeServiceDown();
    EXPECT_EQ(m_connector.subscribeToFeed(QStringLiteral("http://x.com/")), QStringLiteral(""));
    EXPECT_EQ(m_connector.addComment(sampleArticle(), QStringLiteral("c")), QStringLiteral(""));
}

// Only the service's list of results says an address has no feed: an error
// reply is a refusal, and a write that got no answer may have been made.
TEST_F(GoogleConnectorWrites, writesTheUserWaitsOnTellARefusalFromNoAnswer)
{
    using Ending = GoogleConnector::Ending;
    // One reply, with the ending expected for quick-add and the ending expected for the two label
    // writes.
    struct Row
    {
        TestHttpResponse reply;
        Ending quickAdd;
        Ending labelWrite;
    };
    // "OK" is done for the label writes but a refusal for quick-add, which needs JSON. A 503, or
    // HTML under status 200, is refused by both. Zero or two results give NoSingleFeed.
    const QList<Row> rows = {
        { TestHttpResponse::text(200, R"({"numResults":1,"streamId":"feed/x"})"), Ending::Done,
          Ending::Refused },
        { TestHttpResponse::text(200, R"({"numResults":0})"), Ending::NoSingleFeed,
          Ending::Refused },
        { TestHttpResponse::text(200, R"({"numResults":2,"streamId":"feed/x"})"),
          Ending::NoSingleFeed, Ending::Refused },
        { TestHttpResponse::text(503, R"({"numResults":0})"), Ending::Refused, Ending::Refused },
        { TestHttpResponse::text(200, "<html>busy</html>"), Ending::Refused, Ending::Refused },
        { TestHttpResponse::text(200, "OK"), Ending::Refused, Ending::Done },
    };
    const QString address = QStringLiteral("http://x.com/");
    const QString label = QStringLiteral("user/-/label/Old");
    for (const Row &row : rows) {
        SCOPED_TRACE(row.reply.body.toStdString());
        answerWrites(row.reply);
        // streamId is filled only when the ending is Done.
        const GoogleConnector::QuickAdd added = m_connector.subscribeToFeedEnding(address);
        EXPECT_EQ(int(added.ending), int(row.quickAdd));
        EXPECT_EQ(added.streamId,
                  row.quickAdd == Ending::Done ? QStringLiteral("feed/x") : QString());
        EXPECT_EQ(int(m_connector.renameFolderEnding(label, QStringLiteral("New"),
                                                     { QStringLiteral("feed/x") })),
                  int(row.labelWrite));
        EXPECT_EQ(int(m_connector.disableLabelEnding(label)), int(row.labelWrite));
    }
    // When nothing answers, all three report Unanswered rather than Refused. Since none of them is
    // of the queued kind, the queue stays empty.
    takeServiceDown();
    EXPECT_EQ(int(m_connector.subscribeToFeedEnding(address).ending), int(Ending::Unanswered));
    EXPECT_EQ(int(m_connector.renameFolderEnding(label, QStringLiteral("New"),
                                                 { QStringLiteral("feed/x") })),
              int(Ending::Unanswered));
    EXPECT_EQ(int(m_connector.disableLabelEnding(label)), int(Ending::Unanswered));
    EXPECT_TRUE(queued().isEmpty());
}

// Each notification is recorded with the number of requests the server had logged at that moment.
// This shows whether the token request came before the start and whether the post came before the
// stop.
TEST_F(GoogleConnectorWrites, bracketsEveryWriteButNotItsTokenWithActivityNotifications)
{
    QStringList seen;
    auto &center = NotificationCenter::defaultCenter();
    const auto watch = [&](const Notification &n) {
        // Every notification must name this connector as its object.
        EXPECT_EQ(n.object.value<GoogleConnector *>(), &m_connector);
        seen.append(n.name + QLatin1Char(' ') + QString::number(m_server.requests().size()));
    };
    const auto start = center.addObserver(QStringLiteral("networkActivityStart"), {}, watch);
    const auto stop = center.addObserver(QStringLiteral("networkActivityStop"), {}, watch);
    m_connector.setFavor(sampleArticle());
    takeServiceDown();
    // While the service is down the server logs no more requests, so both notifications of the
    // second write see the count of two. The stop is still posted.
    m_connector.setFavor(sampleArticle());
    center.removeObserver(start);
    center.removeObserver(stop);
    // The token request (first) comes before the start; the stop follows the
    // write, also when nothing answered.
    EXPECT_EQ(seen,
              QStringList({ "networkActivityStart 1", "networkActivityStop 2",
                            "networkActivityStart 2", "networkActivityStop 2" }));
}

} // namespace
} // namespace tavik::test
