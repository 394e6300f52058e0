/*
 * Tests ArticleRenderer and truncateString. Covered are the one-pass filling of a template's
 * {{...}} placeholders with escaped article text, the choice of body text and attachment labels,
 * the vertical-design style, swapping cached image addresses, the choice of base URL, and turning
 * a tweet-like body into links and photo blocks. articleWithBody gives a link with & and quotes so
 * that escaping shows, and settings sets only the stylesheet address.
 */
#include "reading/ArticleRenderer.h"
#include "reading/TextTruncation.h"

#include <gtest/gtest.h>

using namespace tavik;

namespace {

const QString Template = QStringLiteral(
    "<!DOCTYPE html><head>{{stylesheet}}</head><h1><a href=\"{{article_url}}\">{{article_title}}"
    "</a></h1><a href=\"tvkencl://x\" style=\"{{attachment_style}}\">{{attachment_title}}</a>"
    "<div>{{article_body}}</div>");

ArticlePtr articleWithBody(const QString &title, const QString &content)
{
    ArticlePtr a = Article::createDetached();
    a->setTitle(title);
    a->setContent(content);
    a->setLinkurl(QStringLiteral("http://example.org/a?x=1&y=\"2\""));
    return a;
}

ArticleRenderer::Settings settings()
{
    ArticleRenderer::Settings s;
    s.stylesheetAddress = QStringLiteral("tvkpreview://local/design/style.css");
    return s;
}

} // namespace

TEST(ArticleRenderer, placeholdersAreReplacedInOnePassAndTextIsEscaped)
{
    // The title holds placeholder text and the body holds an upper-case one. Neither is filled:
    // inserted values are not searched again, even though names match regardless of case. The
    // title is escaped, while the body goes in as markup.
    const ArticleRenderer::Page page = ArticleRenderer::render(
        *articleWithBody(QStringLiteral("Tom & Jerry <3 {{article_body}}"), QStringLiteral("<p>Body {{ARTICLE_TITLE}}</p>")),
        Template, settings(), {});
    EXPECT_EQ(page.html,
              QStringLiteral(
                  "<!DOCTYPE html><head><link href=\"tvkpreview://local/design/style.css\" "
                  "type=\"text/css\" rel=\"stylesheet\"></head><h1><a "
                  "href=\"http://example.org/a?x=1&amp;y=&quot;2&quot;\">Tom &amp; Jerry &lt;3 "
                  "{{article_body}}</a></h1><a href=\"tvkencl://x\" "
                  "style=\"display:none;\"></a><div><p>Body {{ARTICLE_TITLE}}</p></div>"));
    // Without cacheImages and without a cache, no images are scanned.
    EXPECT_FALSE(page.imagesScanned);
}

TEST(ArticleRenderer, placeholderTable)
{
    // {{bb}} inserts text that looks like {{a}}, to show that inserted text is not filled again.
    const QMap<QString, QString> values { { QStringLiteral("{{a}}"), QStringLiteral("[A]") },
                                          { QStringLiteral("{{bb}}"), QStringLiteral("{{a}}") } };
    // Rows where the scan keeps going: in {{{a}}} the placeholder begins at the second brace, an
    // unclosed {{a stays, and an unknown {{c}} is left as written.
    const struct
    {
        const char *templateText;
        const char *expected;
    } rows[] = {
        { "", "" },
        { "{{a}}", "[A]" },
        { "x{{A}}y{{a}}z", "x[A]y[A]z" },
        { "{{bb}}", "{{a}}" }, // an inserted value is not searched again
        { "{{{a}}}", "{[A]}" },
        { "{{a", "{{a" },
        { "{{c}}{{", "{{c}}{{" },
    };
    for (const auto &row : rows)
        EXPECT_EQ(ArticleRenderer::fillTemplate(QString::fromLatin1(row.templateText), values),
                  QString::fromLatin1(row.expected))
            << row.templateText;
}

TEST(ArticleRenderer, bodyFlashAndVerticalDesign)
{
    // With a five-character content the summary is chosen; below, a six-character content is
    // chosen over the summary.
    ArticlePtr a = articleWithBody(QStringLiteral("t"), QStringLiteral("12345"));
    a->setSummary(QStringLiteral("summary"));
    EXPECT_EQ(ArticleRenderer::bodyText(*a, ReadingHosts::builtIn()), QStringLiteral("summary"));
    a->setContent(QStringLiteral("123456"));
    EXPECT_EQ(ArticleRenderer::bodyText(*a, ReadingHosts::builtIn()), QStringLiteral("123456"));
    // A flash enclosure that is not an address leaves the body unchanged.
    a->setShockwaveEncl(QStringLiteral("abc"));
    EXPECT_EQ(ArticleRenderer::bodyText(*a, ReadingHosts::builtIn()), QStringLiteral("123456"));
    // An address enclosure adds an object element with the escaped address, then a space, then the
    // content.
    a->setShockwaveEncl(QStringLiteral("http://v.example/m.swf?a=1&b=\"2\""));
    const QString body = ArticleRenderer::bodyText(*a, ReadingHosts::builtIn());
    EXPECT_TRUE(body.startsWith(QStringLiteral("<object align=\"middle\" height=\"364\" width=\"600\">")));
    EXPECT_TRUE(body.contains(QStringLiteral("value=\"http://v.example/m.swf?a=1&amp;b=&quot;2&quot;\"")));
    EXPECT_TRUE(body.endsWith(QStringLiteral("</object> 123456")));

    ArticleRenderer::Settings vertical = settings();
    vertical.verticalDesign = true;
    // Vertical design appends a style block after the filled stylesheet placeholder.
    const QString html = ArticleRenderer::render(*a, QStringLiteral("{{stylesheet}}"), vertical, {}).html;
    EXPECT_TRUE(html.endsWith(QStringLiteral(
        "\n<style type=\"text/css\"><!-- div#body { max-width: 99%;  } img {  max-width: 99%; "
        "height: auto;  } -->  </style>\n")));
}

TEST(ArticleRenderer, attachmentTextsAndLabels)
{
    ArticlePtr a = articleWithBody(QStringLiteral("t"), QString());
    EXPECT_EQ(ArticleRenderer::attachmentTitle(*a), QString());
    EXPECT_EQ(ArticleRenderer::attachmentStyle(*a), QStringLiteral("display:none;"));
    // With one enclosure, the title shows its name, shortened in the middle: 17 characters, an
    // ellipsis, then the last 18.
    const QString name = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyzABCD"); // 40
    a->enclosures()->insert(name, QStringLiteral("http://x/1"));
    EXPECT_EQ(ArticleRenderer::attachmentTitle(*a),
              QStringLiteral("Load attachment: 0123456789abcdefg") + QChar(0x2026)
                  + QStringLiteral("mnopqrstuvwxyzABCD"));
    // A single space as the style shows the attachment link, where display:none hid it.
    EXPECT_EQ(ArticleRenderer::attachmentStyle(*a), QStringLiteral(" "));
    a->enclosures()->insert(QStringLiteral("b"), QStringLiteral("http://x/2"));
    // With two enclosures the title becomes a plural label without any name.
    EXPECT_EQ(ArticleRenderer::attachmentTitle(*a), QStringLiteral("Load attachments"));

    a->setFeed(QStringLiteral("Feed"));
    // A one-character author is left out of the label, while a two-character author is appended
    // after the feed name.
    a->setAuthor(QStringLiteral("J"));
    EXPECT_EQ(ArticleRenderer::authorLabel(*a), QStringLiteral("Feed"));
    a->setAuthor(QStringLiteral("Jo"));
    EXPECT_EQ(ArticleRenderer::authorLabel(*a), QStringLiteral("Feed - Jo"));
}

TEST(TextTruncation, modesAndLengths)
{
    // Mode 0 keeps the end, mode 2 keeps the start, and mode 1 keeps both ends. An odd length
    // gives the extra character to the end, as in ab…fgh for 5. Mode 7 behaves like mode 1 here,
    // and a maximum of 0 leaves only the ellipsis.
    const QString e(QChar(0x2026));
    const struct
    {
        const char *text;
        quint32 maximum;
        qint32 mode;
        QString expected;
    } rows[] = {
        { "abcdef", 6, 1, QStringLiteral("abcdef") },
        { "abcdefgh", 4, 0, e + QStringLiteral("efgh") },
        { "abcdefgh", 4, 2, QStringLiteral("abcd") + e },
        { "abcdefgh", 4, 1, QStringLiteral("ab") + e + QStringLiteral("gh") },
        { "abcdefgh", 5, 7, QStringLiteral("ab") + e + QStringLiteral("fgh") },
        { "abc", 0, 1, e },
    };
    for (const auto &row : rows) {
        QString text = QString::fromLatin1(row.text);
        EXPECT_EQ(truncateString(text, row.maximum, row.mode), row.expected) << row.text;
    }
}

TEST(ArticleRenderer, cachedImagesAreShownFromTheCacheOthersQueued)
{
    QStringList queued;
    // The three functions give whether an address is cached, its local copy (named here by the
    // address's length), and the queueing of an uncached address.
    const ArticleRenderer::ImageCache cache {
        [](const QString &url) { return url.contains(QLatin1String("cached")); },
        [](const QString &url) { return QStringLiteral("local:") + QString::number(url.size()); },
        [&](const QString &url) { queued.append(url); },
    };
    ArticleRenderer::Settings on = settings();
    on.cacheImages = true;
    // The attributes hold &amp;, and the second tag uses upper-case IMG and SRC, so matching has
    // to ignore case.
    const QString body = QStringLiteral(
        "<img src=\"http://x/cached.png?w=1&amp;h=2\"> <IMG alt=\"\" SRC=\"http://x/new.png\"> "
        "<img src=\"http://x/cached.png?w=1&amp;h=2\">");
    const ArticleRenderer::Page page
        = ArticleRenderer::render(*articleWithBody(QStringLiteral("t"), body), QStringLiteral("{{article_body}}"), on, cache);
    // The local name is derived from the attribute text, &amp; included, while the map below keys
    // back to the decoded address.
    const QString local = QStringLiteral("local:") + QString::number(QStringLiteral("http://x/cached.png?w=1&amp;h=2").size());
    EXPECT_EQ(page.html, QStringLiteral("<img src=\"%1\"> <IMG alt=\"\" SRC=\"http://x/new.png\"> <img src=\"%1\">").arg(local));
    // Only the uncached image is queued; both copies of the cached one are replaced in place.
    EXPECT_EQ(queued, QStringList { QStringLiteral("http://x/new.png") });
    EXPECT_TRUE(page.imagesScanned);
    // The page maps each cached copy back to the image's own address, not
    // to the attribute's text.
    EXPECT_EQ(page.locallyCachedImages.value(local), QStringLiteral("http://x/cached.png?w=1&h=2"));
}

TEST(ArticleRenderer, aMissingTemplateGivesAnEmptyPage)
{
    // An empty template gives an empty page, whatever the article holds.
    EXPECT_EQ(ArticleRenderer::render(*articleWithBody(QStringLiteral("t"), QStringLiteral("body")), QString(),
                                      settings(), {})
                  .html,
              QString());
}

TEST(ArticleRenderer, baseUrlIsTheFirstWebAddress)
{
    ArticlePtr a = articleWithBody(QStringLiteral("t"), QString());
    a->setLinkurl(QStringLiteral("https://site.example/post"));
    // A summary base that is not a web address gives an empty base URL rather than falling back to
    // the link.
    a->setSummaryBaseUrl(QStringLiteral("javascript:alert(1)"));
    EXPECT_EQ(ArticleRenderer::render(*a, QString(), settings(), {}).baseUrl, QString());
    a->setSummaryBaseUrl(QString());
    EXPECT_EQ(ArticleRenderer::render(*a, QString(), settings(), {}).baseUrl,
              QStringLiteral("https://site.example/post"));
    // A content base URL is chosen over the article link.
    a->setContentBaseUrl(QStringLiteral("http://base.example/dir/"));
    EXPECT_EQ(ArticleRenderer::render(*a, QString(), settings(), {}).baseUrl,
              QStringLiteral("http://base.example/dir/"));
}

TEST(TweetBody, linksNamesHashtagsAndPhotos)
{
    // The body starts with a bare link, then has a link after a space, a mention, a hashtag, and
    // three photo links.
    ArticlePtr a = articleWithBody(QStringLiteral("t"),
                           QStringLiteral("http://bare.example/x see http://t.example/y by @jo_2 #tag1 "
                                          "http://twitpic.com/ab12 http://www.yfrog.com/Zx9 "
                                          "http://plixi.com/p/77"));
    // A status link on the tweet host turns on tweet rendering; the last check shows another link
    // leaves the body untouched.
    a->setLinkurl(QStringLiteral("http://twitter.com/jo/status/1"));
    const QString html = ArticleRenderer::render(*a, QStringLiteral("{{article_body}}"), settings(), {}).html;
    // A link at the very start has no character before it and stays plain.
    EXPECT_TRUE(html.startsWith(QStringLiteral("http://bare.example/x see ")));
    EXPECT_TRUE(html.contains(QStringLiteral(" <a href=\"http://t.example/y\">http://t.example/y</a>")));
    EXPECT_TRUE(html.contains(QStringLiteral(
        " <a href=\"http://twitter.com/jo_2\" title=\"jo_2 on Twitter\">@jo_2</a>")));
    EXPECT_TRUE(html.contains(QStringLiteral(
        " <a href=\"http://twitter.com/search?q=%23tag1\" title=\"Search for tag1 on Twitter\">#tag1</a>")));
    const qsizetype twitpic = html.indexOf(QStringLiteral(
        "<div style=\"padding-top:10px;\"><a href=\"http://twitpic.com/ab12\" title=\"Show on "
        "twitpic\"><img src=\"http://twitpic.com/show/full/ab12\" "
        "style=\"max-width:520px;max-height:680px;margin:10px;\" /></a></div>"));
    const qsizetype plixi = html.indexOf(QStringLiteral(
        "<a href=\"http://plixi.com/p/77#\" title=\"Show on plixi\"><img "
        "src=\"http://api.plixi.com/api/tpapi.svc/imagefromurl?size=medium&url=http://plixi.com/p/77\""));
    const qsizetype yfrog = html.indexOf(QStringLiteral(
        "<a href=\"http://yfrog.com/Zx9\" title=\"Show on yfrog\"><img src=\"http://yfrog.com/Zx9:iphone\""));
    // The photo blocks come in a fixed order by host, not in the order of their links in the text.
    EXPECT_GT(twitpic, 0);
    EXPECT_GT(plixi, twitpic);
    EXPECT_GT(yfrog, plixi);

    // Once the link no longer points at the tweet host, the rendered body is exactly the content.
    a->setLinkurl(QStringLiteral("http://example.org/jo"));
    EXPECT_EQ(ArticleRenderer::render(*a, QStringLiteral("{{article_body}}"), settings(), {}).html,
              a->content());
}
