#include "data/parsers/PostsParser.h"
#include "data/reader/ParserServiceClient.h"
#include "sync/ItemIdPipeline.h"

#include <QSet>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>

namespace tavik::test {

namespace {

const QByteArray ReadOnHead
    = "<?xml version=\"1.0\"?><feed xmlns:gr=\"urn:gr\" xmlns=\"http://www.w3.org/2005/Atom\">"
      "<id>tag:google.com,2005:reader/user/42/state/com.google/reading-list</id><title>t</title>"
      "<link rel=\"self\" href=\"http://h/reader/api/0/stream/items/contents\"/>";

QString readOnItemId(int n)
{
    return QStringLiteral("tag:google.com,2005:reader/item/%1").arg(n, 16, 10, QLatin1Char('0'));
}

// How an entry writes its id; the reader reads each as the same id.
enum class IdForm { Literal, Spaced, CrLf, Reference, Cdata };

QByteArray idWritten(int n, IdForm form)
{
    const QByteArray id = readOnItemId(n).toUtf8();
    switch (form) {
    case IdForm::Literal:
        return id;
    case IdForm::Spaced:
        return "  " + id + " \n ";
    case IdForm::CrLf:
        return "\r\n" + id + "\r\n";
    case IdForm::Reference:
        return "&#116;" + id.mid(1);
    case IdForm::Cdata:
        return "<![CDATA[" + id + "]]>";
    }
    return id;
}

// An entry whose item flags ask the client for the user's id once as it is
// read. A damaged one names an entity the reply leaves undefined, which the
// reader cannot read past; the reply still comes to its end.
QByteArray readOnEntry(int n, IdForm form, bool damaged)
{
    return "<entry><id>" + idWritten(n, form)
        + "</id><category term=\"user/42/state/com.google/broadcast\" label=\"broadcast\"/>"
          "<title>"
        + (damaged ? "&nbsp;" : "") + "Item " + QByteArray::number(n)
        + "</title><content type=\"html\">body of item " + QByteArray::number(n)
        + "</content></entry>";
}

struct ReadOnReply
{
    QByteArray bytes;
    // The ids of its good entries, in reply order.
    QStringList goodIds;
};

ReadOnReply readOnReply(int entries, const std::function<bool(int)> &damaged,
                        IdForm form = IdForm::Literal)
{
    ReadOnReply reply { ReadOnHead, {} };
    for (int n = 0; n < entries; ++n) {
        reply.bytes += readOnEntry(n, form, damaged(n));
        if (!damaged(n))
            reply.goodIds.append(readOnItemId(n));
    }
    reply.bytes += "</feed>";
    return reply;
}

QStringList idsHandedOver(const QList<ArticlePtr> &articles)
{
    QStringList ids;
    for (const ArticlePtr &article : articles)
        ids.append(article->postID().trimmed());
    return ids;
}

// The client the parser asks for the user's id, once an entry: at the
// `stopAt`th ask it asks the thread it runs on to stop.
class StoppingClient : public ParserServiceClient
{
public:
    explicit StoppingClient(int stopAt)
        : m_stopAt(stopAt)
    { }

    QString selfUserID() override
    {
        if (++m_asked == m_stopAt)
            QThread::currentThread()->requestInterruption();
        return QStringLiteral("42");
    }
    void set_contid(const QString &) override { }

private:
    int m_stopAt;
    int m_asked = 0;
};

// The reply as an item load reads it on its worker thread; `stopAt`: the
// entry read when the worker is asked to stop (0: before the reply is
// read, -1: never).
PostsParser::Reading readOnWorker(const QByteArray &reply, int stopAt = -1)
{
    PostsParser::Reading reading;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        if (stopAt == 0)
            QThread::currentThread()->requestInterruption();
        StoppingClient client(stopAt);
        PostsParser parser;
        parser.setGoogcon(&client);
        reading = ItemIdPipeline::readItemsReply(parser, reply);
    }));
    worker->start();
    worker->wait();
    return reading;
}

} // namespace

// The reader reads on past each damaged entry, and names each item once,
// however the reply writes the ids: the entries after a break are found
// by the reply's markup, not by looking for the last id read.
TEST(ReplyBreaksReadOn, eachGoodItemIsHandedOverOnceWhateverTheIdsAreWrittenAs)
{
    const QSet<int> damaged { 1, 4, 5, 9 };
    const struct
    {
        const char *name;
        IdForm form;
    } cases[] = {
        { "literal", IdForm::Literal },
        { "with spaces and newlines around", IdForm::Spaced },
        { "with CR LF around", IdForm::CrLf },
        { "with a character reference", IdForm::Reference },
        { "in a CDATA section", IdForm::Cdata },
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        const ReadOnReply reply = readOnReply(
            12, [&](int n) { return damaged.contains(n); }, row.form);
        const PostsParser::Reading reading = readOnWorker(reply.bytes);
        EXPECT_FALSE(reading.whole);
        EXPECT_EQ(idsHandedOver(reading.articles), reply.goodIds);
    }
}

// However many entries break, each good one before the last break the
// reader reads past is handed over once: as many articles as items. The
// reader passes over as many damaged entries as a request asks rows, and
// one more, at the most.
TEST(ReplyBreaksReadOn, manyBreaksHandOverEachGoodItemOnce)
{
    constexpr int MostPassedOver = ItemIdPipeline::BatchSize + 1;
    const struct
    {
        const char *name;
        int entries;
        std::function<bool(int)> damaged;
        IdForm form;
    } cases[] = {
        { "every third", 600, [](int n) { return n % 3 == 1; }, IdForm::Literal },
        { "every third, ids by reference", 600, [](int n) { return n % 3 == 1; },
          IdForm::Reference },
        { "runs of four, ids in CDATA", 500, [](int n) { return n % 9 >= 5; }, IdForm::Cdata },
        { "all but every tenth", 260, [](int n) { return n % 10 != 0; }, IdForm::Reference },
        { "more than the reader passes over", 800, [](int n) { return n % 2 == 1; },
          IdForm::Literal },
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        const ReadOnReply reply = readOnReply(row.entries, row.damaged, row.form);
        QStringList expected;
        int passedOver = 0;
        for (int n = 0; n < row.entries && passedOver <= MostPassedOver; ++n) {
            if (row.damaged(n))
                ++passedOver;
            else
                expected.append(readOnItemId(n));
        }
        const PostsParser::Reading reading = readOnWorker(reply.bytes);
        const QStringList ids = idsHandedOver(reading.articles);
        EXPECT_EQ(ids.size(), expected.size());
        EXPECT_EQ(ids, expected);
    }
}

// A fault outside any entry (an undefined entity where whitespace belongs)
// costs no entry: the one after it is read whole.
TEST(ReplyBreaksReadOn, aFaultBetweenTwoEntriesLosesNeither)
{
    QByteArray reply = ReadOnHead;
    for (int n = 0; n < 4; ++n)
        reply += (n == 2 ? "&nbsp;" : "") + readOnEntry(n, IdForm::Literal, false);
    reply += "</feed>";
    EXPECT_EQ(idsHandedOver(readOnWorker(reply).articles),
              QStringList({ readOnItemId(0), readOnItemId(1), readOnItemId(2), readOnItemId(3) }));
}

// The worker asked to stop reads no further, in the first read of the reply
// or reading on past its breaks: what it hands over is what it read before,
// fewer than all.
TEST(ReplyBreaksReadOn, aStopEndsTheReadingWithWhatWasReadBefore)
{
    const ReadOnReply reply = readOnReply(40, [](int n) { return n % 4 == 3; });
    const QStringList unstopped = idsHandedOver(readOnWorker(reply.bytes).articles);
    ASSERT_EQ(unstopped, reply.goodIds);
    const struct
    {
        const char *name;
        int stopAt;
    } cases[] = {
        { "before the reply is read", 0 },
        { "in its first read", 2 },
        { "reading on past its breaks", 12 },
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        const PostsParser::Reading reading = readOnWorker(reply.bytes, row.stopAt);
        const QStringList ids = idsHandedOver(reading.articles);
        EXPECT_TRUE(reading.stopped);
        EXPECT_LT(ids.size(), unstopped.size());
        EXPECT_EQ(ids, unstopped.first(ids.size()));
        if (row.stopAt == 0) {
            EXPECT_TRUE(ids.isEmpty());
        }
    }
}

} // namespace tavik::test
