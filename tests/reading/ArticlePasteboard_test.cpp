/*
 * Checks what ArticlePasteboard::write puts on a QMimeData for one article: plain text, escaped
 * HTML, the link as a URL and as UTF-16 text/x-moz-url, and the archived article under a MIME type
 * the caller gives. article builds a detached article with a fixed id and body, and the tests vary
 * only the link and the title.
 */
#include "platform/KeyedUnarchiver.h"
#include "reading/ArticlePasteboard.h"

#include <QMimeData>
#include <gtest/gtest.h>

namespace tavik {
namespace {

const QString ArticleType = QStringLiteral("application/x-test-article");

ArticlePtr article(const QString &link, const QString &title)
{
    ArticlePtr article = Article::createDetached();
    article->setPostID(QStringLiteral("tag:google.com,2005:reader/item/00000000000000aa"));
    article->setLinkurl(link);
    article->setTitle(title);
    article->setContent(QStringLiteral("<p>Body</p>"));
    return article;
}

TEST(ArticlePasteboard, everyFlavourOfOneArticle)
{
    QMimeData data;
    ArticlePasteboard::write(
        data, article(QStringLiteral("https://a.example/p?x=1&y=2"), QStringLiteral("Tom & Jerry")),
        ArticleType);
    // The plain text is the title, a newline, the body, and then two more newlines.
    EXPECT_EQ(data.text(), QStringLiteral("Tom & Jerry\n<p>Body</p>\n\n"));
    EXPECT_EQ(data.html(),
              QStringLiteral("<html><body><a href=\"https://a.example/p?x=1&amp;y=2\">Tom &amp; "
                             "Jerry</a><br /><p>Body</p><br /><br /></body></html>"));
    EXPECT_EQ(data.urls(), QList<QUrl> { QUrl(QStringLiteral("https://a.example/p?x=1&y=2")) });
    // text/x-moz-url holds UTF-16 code units, so the byte count is halved. It gives the link and
    // the title separated by a newline.
    const QByteArray mozUrl = data.data(QStringLiteral("text/x-moz-url"));
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t *>(mozUrl.constData()),
                                 mozUrl.size() / 2),
              QStringLiteral("https://a.example/p?x=1&y=2\nTom & Jerry"));

    // Unarchiving is limited to the Article class, and the id and title must survive the round
    // trip.
    const ArticlePtr back = KeyedUnarchiver::unarchiveObjectOfClass<Article>(
        data.data(ArticleType), { QStringLiteral("Article") });
    ASSERT_TRUE(back);
    EXPECT_EQ(back->postID(), QStringLiteral("tag:google.com,2005:reader/item/00000000000000aa"));
    EXPECT_EQ(back->title(), QStringLiteral("Tom & Jerry"));
}

TEST(ArticlePasteboard, markupInTheTitleAndCharactersOutsideAsciiAreEscaped)
{
    // The quote and angle brackets in the link, and the markup in the title, must come out as
    // entities.
    const QString html = ArticlePasteboard::html(
        *article(QStringLiteral("http://a.example/\"><script>"), QStringLiteral("Café <b> 😀")));
    // Characters outside ASCII become decimal references: é becomes &#233;, and the emoji becomes
    // a single reference for its code point rather than two for its surrogate halves.
    EXPECT_TRUE(html.contains(QStringLiteral("Caf&#233; &lt;b&gt; &#128512;")));
    EXPECT_TRUE(
        html.contains(QStringLiteral("href=\"http://a.example/&quot;&gt;&lt;script&gt;\"")));
    // Every character of the result is ASCII.
    for (const QChar c : html)
        EXPECT_LT(c.unicode(), 0x80);
}

TEST(ArticlePasteboard, aLinkThatIsNoWebAddressIsNotOfferedAsOne)
{
    QMimeData data;
    // A javascript: link gets neither a URL entry nor text/x-moz-url, but the text and the
    // archived article are still written.
    ArticlePasteboard::write(
        data, article(QStringLiteral("javascript:alert(1)"), QStringLiteral("T")), ArticleType);
    EXPECT_FALSE(data.hasUrls());
    EXPECT_FALSE(data.hasFormat(QStringLiteral("text/x-moz-url")));
    EXPECT_TRUE(data.hasText());
    EXPECT_TRUE(data.hasFormat(ArticleType));
}

} // namespace
} // namespace tavik
