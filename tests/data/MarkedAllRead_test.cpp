/*
 * Checks which articles a mark-all-read record covers, by stream, label and crawl time, and how
 * WritesOnTheirWay keeps such records only while a list request made before them is still open.
 * The first test builds one detached article per case and asks covers() with the case's crawl
 * time. The second uses the store fixture and scopes ListRequest objects to show when
 * markedAllReadSince() still returns the record.
 */
#include "data/archives/WritesOnTheirWay.h"
#include "data/records/MarkedAllRead.h"
#include "tests/data/StoreTestFixture.h"

#include <optional>

using namespace tavik;
using tavik::test::StoreTest;

namespace {

// The cut-off in microseconds, seconds times a million, the same unit as crawlUsec. Cases sit at
// CutOff - 1, CutOff and CutOff + 1, which shows that an item crawled exactly at the cut-off is
// covered.
constexpr qint64 CutOff = 1700000000LL * 1000000;

} // namespace

TEST(MarkedAllRead, coversTheItemsOfItsStreamsCrawledUpToItsTime)
{
    const QString feed = QStringLiteral("feed/http://a.example/rss");
    const QString otherFeed = QStringLiteral("feed/http://b.example/rss");
    const QString folder = QStringLiteral("user/-/label/News");
    // Each case gives the streams the mark names (an empty list means every stream), the article's
    // source and labels, its crawl time and whether the mark must cover it.
    const struct
    {
        const char *name;
        QStringList streams;
        QString sourceID;
        QStringList labels;
        qint64 crawlUsec;
        bool covered;
    } cases[] = {
        { "every stream", {}, otherFeed, {}, CutOff - 1, true },
        { "crawled at the cut-off", {}, feed, {}, CutOff, true },
        { "crawled after it", {}, feed, {}, CutOff + 1, false },
        { "its feed", { feed }, feed, {}, CutOff - 1, true },
        { "another feed", { feed }, otherFeed, {}, CutOff - 1, false },
        { "a folder's feed, as the window names it", { folder, feed }, feed, {}, CutOff - 1, true },
        { "an item with its label", { folder }, otherFeed, { "News" }, CutOff - 1, true },
        { "its label, with the user's id",
          { QStringLiteral("user/0123/label/News") },
          otherFeed,
          { "News" },
          CutOff - 1,
          true },
        { "an item with another label", { folder }, otherFeed, { "Sport" }, CutOff - 1, false },
        { "its label, crawled after it", { folder }, otherFeed, { "News" }, CutOff + 1, false },
        // A feed whose address holds "/label/" is no label.
        { "a feed named like a label",
          { QStringLiteral("feed/http://c.example/label/News") },
          otherFeed,
          { "News" },
          CutOff - 1,
          false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ArticlePtr article = Article::createDetached();
        article->setSourceID(c.sourceID);
        article->setLabels(std::make_shared<ArticleLabels>(c.labels));
        // The crawl time is passed beside the article rather than stored in it, so the same
        // detached-article setup serves every case.
        EXPECT_EQ(MarkedAllRead(c.streams, CutOff).covers(*article, c.crawlUsec), c.covered);
    }
}

using MarkedAllReadKeptTest = StoreTest;

// A mark-all matters to the items of lists asked for before it: it is kept
// while one of them is open, for them alone, and goes with the last.
TEST_F(MarkedAllReadKeptTest, whileAListAskedForBeforeItIsOpen)
{
    // An empty stream list makes this a mark over every stream.
    const MarkedAllRead everything({}, CutOff);
    WritesOnTheirWay::markedAllRead(everything);
    {
        // No list was open when the mark was made, so even a query from zero finds nothing: the
        // mark was not kept.
        const WritesOnTheirWay::ListRequest after;
        EXPECT_TRUE(WritesOnTheirWay::markedAllReadSince(0).isEmpty());
    }

    // An optional lets the test end the earlier request at a chosen point with reset().
    std::optional<WritesOnTheirWay::ListRequest> before;
    before.emplace();
    WritesOnTheirWay::markedAllRead(everything);
    // before->mark() is the point at which the earlier request was made; the mark made after that
    // point is returned for it.
    EXPECT_EQ(WritesOnTheirWay::markedAllReadSince(before->mark()).size(), 1);
    {
        const WritesOnTheirWay::ListRequest after;
        // The later request's mark lies past the record, so nothing is returned for it.
        EXPECT_TRUE(WritesOnTheirWay::markedAllReadSince(after.mark()).isEmpty());
    }
    // The later list's end leaves it to the earlier one.
    EXPECT_EQ(WritesOnTheirWay::markedAllReadSince(before->mark()).size(), 1);
    // Ending the last request older than the mark drops the record, so the query from zero below
    // comes back empty.
    before.reset();
    EXPECT_TRUE(WritesOnTheirWay::markedAllReadSince(0).isEmpty());
}
