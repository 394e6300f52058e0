/*
 * Tests ItemDetailsParser, which turns a JSON item-contents reply into detached articles and maps
 * category strings onto article flags. The first test traces one full item field by field, along
 * with a second item whose locked read state overrides its categories. The others check which
 * values count as a lock, that categories match on their state suffix through applyCategory, and
 * that replies without an items array give no articles.
 */
#include "data/parsers/ItemDetailsParser.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace tavik;

TEST(ItemDetailsParser, readsItemsOfTheJsonContentsReply)
{
    // A raw tab inside a string, as the service sends them.
    const QByteArray reply(R"({"id":"feed/x","items":[{
        "id":"tag:google.com,2005:reader/item/00000000000000b1",
        "title":"A	title","author":"Ann","published":4102444800,
        "categories":["user/1/state/com.google/reading-list","user/1/state/com.google/fresh",
                      "user/1/label/News","user/1/state/com.google/starred"],
        "alternate":[{"href":"http://x/pdf","type":"application/pdf"},{"href":"http://x/1","type":"text/html"}],
        "summary":{"content":"<p>s</p>"},"content":{"content":"<p>c</p>"},
        "origin":{"streamId":"feed/http://x/rss","title":"X feed"}},
      {"id":"b2","categories":["user/1/state/com.google/read","user/1/state/com.google/fresh"],
       "isReadStateLocked":1}]})");
    // The id fills both postID and feedID, and each entry of the items array gives one article, in
    // order.
    const QList<ArticlePtr> articles = ItemDetailsParser::parse(reply);
    ASSERT_EQ(articles.size(), 2);

    const Article &a = *articles[0];
    EXPECT_EQ(a.postID(), QStringLiteral("tag:google.com,2005:reader/item/00000000000000b1"));
    EXPECT_EQ(a.feedID(), a.postID());
    EXPECT_EQ(a.title(), QStringLiteral("A title"));
    EXPECT_EQ(a.author(), QStringLiteral("Ann"));
    // The link is the text/html alternate, even though the PDF alternate comes first.
    EXPECT_EQ(a.linkurl(), QStringLiteral("http://x/1"));
    EXPECT_EQ(a.summary(), QStringLiteral("<p>s</p>"));
    EXPECT_EQ(a.content(), QStringLiteral("<p>c</p>"));
    // The feed name and source id come from origin.title and origin.streamId.
    EXPECT_EQ(a.feed(), QStringLiteral("X feed"));
    EXPECT_EQ(a.sourceID(), QStringLiteral("feed/http://x/rss"));
    // 2100-01-01: past what 32 bits of seconds hold.
    EXPECT_EQ(a.published(), QDateTime::fromSecsSinceEpoch(4102444800, QTimeZone::utc()));
    // The item has no updated field, so updated takes the published time.
    EXPECT_EQ(a.updated(), a.published());
    // No read category, so the item stays unread. Fresh and starred set fresh and favored.
    EXPECT_TRUE(a.unread());
    EXPECT_TRUE(a.fresh());
    EXPECT_TRUE(a.favored());

    const Article &b = *articles[1];
    // A read category plus a locked read state clear both unread and fresh, even though fresh is
    // listed among its categories.
    EXPECT_FALSE(b.unread());
    EXPECT_FALSE(b.fresh());
}

// true and any positive count lock the read state. false, zero, negative numbers, a quoted "1" and
// null do not.
TEST(ItemDetailsParser, aLockedReadStateClearsUnreadAndFresh)
{
    // The service sends a boolean; a count above zero means the same.
    const struct
    {
        const char *value;
        bool locked;
    } cases[] = {
        { "true", true }, { "1", true },   { "2", true },      { "false", false },
        { "0", false },   { "-1", false }, { "\"1\"", false }, { "null", false },
    };
    for (const auto &row : cases) {
        const QByteArray reply = QByteArray(R"({"items":[{"id":"i1","categories":[
            "user/1/state/com.google/fresh"],"isReadStateLocked":)")
            + row.value + "}]}";
        const QList<ArticlePtr> articles = ItemDetailsParser::parse(reply);
        ASSERT_EQ(articles.size(), 1) << row.value;
        EXPECT_EQ(articles[0]->unread(), !row.locked) << row.value;
        EXPECT_EQ(articles[0]->fresh(), !row.locked) << row.value;
    }
}

// Only the part after state/com.google/ decides a match, so the user number does not matter. Near
// misses such as "broadcast-friend", reading-list, and a label that happens to be called read
// return false and change nothing.
TEST(ItemDetailsParser, categoriesMatchOnTheirEnd)
{
    const struct
    {
        const char *category;
        bool matched;
        // unread favored fresh like shared broadcastFriends isLink isPost, from unread=1
        const char *flags;
    } cases[] = {
        { "user/1/state/com.google/read", true, "00000000" },
        { "user/1/state/com.google/starred", true, "11000000" },
        { "user/1/state/com.google/fresh", true, "10100000" },
        { "user/1/state/com.google/like", true, "10010000" },
        { "user/1/state/com.google/broadcast", true, "10001000" },
        // The service's state for shares by followed people.
        { "user/1/state/com.google/broadcast-friends", true, "10000100" },
        { "user/1/state/com.google/broadcast-friend", false, "10000000" },
        { "user/1/state/com.google/link", true, "10000010" },
        { "user/1/state/com.google/post", true, "10000001" },
        { "user/1/state/com.google/reading-list", false, "10000000" },
        { "user/1/label/read", false, "10000000" },
    };
    for (const auto &row : cases) {
        ArticlePtr article = Article::createDetached();
        // Every row starts unread, so the read row shows up as a cleared first flag, and each
        // other row sets its own flag on top.
        article->setUnread(true);
        EXPECT_EQ(ItemDetailsParser::applyCategory(*article, QString::fromLatin1(row.category)),
                  row.matched)
            << row.category;
        const Article &a = *article;
        const QString flags = QString::number(a.unread()) + QString::number(a.favored())
            + QString::number(a.fresh()) + QString::number(a.like()) + QString::number(a.shared())
            + QString::number(a.broadcastFriends()) + QString::number(a.isLink())
            + QString::number(a.isPost());
        EXPECT_EQ(flags, QString::fromLatin1(row.flags)) << row.category;
    }
}

TEST(ItemDetailsParser, garbageGivesNoArticles)
{
    // The cases are an empty reply, HTML, items given as an object, a misspelled key, and a
    // top-level array.
    for (const char *reply : { "", "<html>", "{\"items\":{}}", "{\"itemz\":[{}]}", "[1,2]" })
        EXPECT_TRUE(ItemDetailsParser::parse(QByteArray(reply)).isEmpty()) << reply;
}
