/*
 * Turns an article into the HTML of the reading view. render picks the body text, rewrites tweets,
 * swaps cached image addresses in when caching is on, and finally fills a template whose "{{...}}"
 * placeholders take the escaped link, title and attachment texts and the raw body. The returned
 * Page also carries the web base URL and a map from each local image address to the decoded remote
 * one. Settings::fromDefaults reads the switches, stylesheet address and hosts from the user
 * defaults.
 */
#include "reading/ArticleRenderer.h"

#include "data/records/TextCleanup.h"
#include "platform/UserDefaults.h"
#include "reading/PreviewAddresses.h"
#include "reading/TextTruncation.h"
#include "reading/TweetBody.h"
#include "support/logging/DDLog.h"
#include "support/regex/RegexOperations.h"

#include <QCoreApplication>
#include <QSet>
#include <QUrl>

namespace {
const int ddLogLevel = tavik::LOG_LEVEL_INFO;
} // namespace

namespace tavik {

namespace {

// Placeholder keys. fillTemplate matches them case-insensitively, so "{{Article_Title}}" is filled
// as well.
const QString Stylesheet = QStringLiteral("{{stylesheet}}");
const QString ArticleUrl = QStringLiteral("{{article_url}}");
const QString ArticleTitle = QStringLiteral("{{article_title}}");
const QString ArticleBody = QStringLiteral("{{article_body}}");
const QString AttachmentStyle = QStringLiteral("{{attachment_style}}");
const QString AttachmentTitle = QStringLiteral("{{attachment_title}}");

// The escaped movie address fills both the param and the embed src, and script access is set to
// never in both.
QString flashBlock(const QString &movie, const ReadingHosts &hosts)
{
    const QString url = ArticleRenderer::escapeHtml(movie);
    return QStringLiteral(
               "<object align=\"middle\" height=\"364\" width=\"600\">"
               "<param name=\"allowScriptAccess\" value=\"never\">"
               "<param name=\"allowFullScreen\" value=\"true\">"
               "<param name=\"wmode\" value=\"transparent\">"
               "<param name=\"movie\" value=\"%1\">"
               "<embed type=\"application/x-shockwave-flash\" src=\"%1\" allowscriptaccess=\"never\" "
               "allowfullscreen=\"true\" quality=\"best\" bgcolor=\"#ffffff\" wmode=\"transparent\" "
               "flashvars=\"playerMode=embedded\" pluginspage=\"http://%2/go/getflashplayer\" "
               "height=\"364px\" width=\"600px\"></object>")
        .arg(url, hosts.flashPlayer);
}

QString stylesheetValue(const ArticleRenderer::Settings &settings)
{
    QString value = QStringLiteral("<link href=\"%1\" type=\"text/css\" rel=\"stylesheet\">")
                        .arg(ArticleRenderer::escapeHtml(settings.stylesheetAddress));
    // The vertical design caps the body's and images' widths at 99%.
    if (settings.verticalDesign)
        value += QStringLiteral("\n<style type=\"text/css\"><!-- div#body { max-width: 99%;  } img "
                                "{  max-width: 99%; height: auto;  } -->  </style>\n");
    return value;
}

// Every double-quoted src of an img tag, first occurrence first, each once.
QStringList imageSources(const QString &body)
{
    QStringList sources;
    try {
        sources = componentsMatchedByRegex(
            body, QStringLiteral("<.*?[iI][mM][gG].*?[sS][rR][cC]=\"(.+?)\".*?>"), 1);
    } catch (const RegexException &) {
        return {};
    }
    sources.removeDuplicates();
    return sources;
}

// Cached images are shown from the cache; the others are queued and stay
// remote in this page.
void substituteCachedImages(QString &body, const ArticleRenderer::ImageCache &cache,
                            ArticleRenderer::Page &page)
{
    page.imagesScanned = true;
    for (const QString &remote : imageSources(body)) {
        // Without a lookup callback, every image goes to cacheImgForURL when that is set.
        if (cache.hasCachedImgForURL && cache.hasCachedImgForURL(remote)) {
            const QString local = cache.getCachedImgForURL(remote);
            // Replaces every occurrence of the address text in the body, not only inside src
            // attributes. Duplicates were removed first, so each address is handled once.
            body.replace(remote, local);
            // The context menu's Open Image and Copy Image Address need the
            // image's address, which is the attribute's text with its
            // character references decoded (as the cache itself reads it).
            page.locallyCachedImages.insert(local, TextCleanup::decodeCharacterEntitiesIn(remote));
        } else if (cache.cacheImgForURL) {
            cache.cacheImgForURL(remote);
        }
    }
}

QString webBaseUrl(const Article &article)
{
    QString base = article.contentBaseUrl();
    // The fallbacks test only for emptiness. A non-empty content base that is not http or https
    // gives an empty result even when the link is a web address.
    if (base.isEmpty())
        base = article.summaryBaseUrl();
    if (base.isEmpty())
        base = article.linkurl();
    const QUrl url(base);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        ? url.toString(QUrl::FullyEncoded)
        : QString();
}

} // namespace

ArticleRenderer::Settings ArticleRenderer::Settings::fromDefaults()
{
    const UserDefaults &defaults = UserDefaults::standardUserDefaults();
    Settings settings;
    settings.verticalDesign = defaults.boolForKey(QStringLiteral("verticaldesign"));
    settings.cacheImages = defaults.boolForKey(QStringLiteral("cacheimages"));
    settings.stylesheetAddress = PreviewAddresses::stylesheet();
    settings.hosts = ReadingHosts::fromDefaults(defaults);
    return settings;
}

// Escapes the five HTML-significant characters, for example a<b" becomes a&lt;b&quot;. The reserve
// allows an eighth more for the longer entities.
QString ArticleRenderer::escapeHtml(const QString &text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        case '\'':
            out += QLatin1String("&#39;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString ArticleRenderer::bodyText(const Article &article, const ReadingHosts &hosts)
{
    const QString content = article.content();
    // The content is used only when it is longer than five characters; "<p/>" (four) falls back to
    // the summary.
    QString body = content.size() > 5 ? content : article.summary();
    // A null body becomes an empty, non-null string.
    if (body.isNull())
        body = QLatin1String("");
    const QString movie = article.shockwaveEncl();
    // A Shockwave enclosure of at least four characters puts the flash block before the body,
    // separated by a space.
    if (movie.size() >= 4)
        body = flashBlock(movie, hosts) + QLatin1Char(' ') + body;
    return body;
}

QString ArticleRenderer::attachmentStyle(const Article &article)
{
    // No enclosures hides the attachment block. Otherwise the style is a single space.
    return article.enclosures()->isEmpty() ? QStringLiteral("display:none;") : QStringLiteral(" ");
}

QString ArticleRenderer::attachmentTitle(const Article &article)
{
    const QMap<QString, QString> enclosures = article.enclosures()->toMap();
    if (enclosures.isEmpty())
        return QString(QLatin1String(""));
    if (enclosures.size() == 1) {
        QString name = enclosures.firstKey();
        // A single enclosure is named by its map key, passed through truncateString with 35.
        return QCoreApplication::translate("ArticleView", "Load attachment: %1")
            .arg(truncateString(name, 35, 1));
    }
    return QCoreApplication::translate("ArticleView", "Load attachments");
}

QString ArticleRenderer::authorLabel(const Article &article)
{
    const QString author = article.author();
    // The author is appended only when it has at least two characters, giving "Feed - Ann" or just
    // the feed.
    return author.size() >= 2 ? QStringLiteral("%1 - %2").arg(article.feed(), author)
                              : article.feed();
}

QString ArticleRenderer::fillTemplate(const QString &templateText,
                                      const QMap<QString, QString> &values)
{
    QString out;
    out.reserve(templateText.size() + 4096);
    const QStringView text(templateText);
    qsizetype from = 0;
    qsizetype at = text.indexOf(QLatin1String("{{"));
    // At each "{{", the keys are tried in map order and the first whose length of text matches is
    // replaced. An unmatched "{{" is kept and the search resumes one character later. Inserted
    // values are never rescanned, because scanning continues in the template text.
    while (at >= 0) {
        qsizetype next = at + 1;
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            if (text.mid(at, it.key().size()).compare(it.key(), Qt::CaseInsensitive) == 0) {
                out += text.mid(from, at - from);
                out += it.value();
                from = next = at + it.key().size();
                break;
            }
        }
        at = text.indexOf(QLatin1String("{{"), next);
    }
    out += text.mid(from);
    return out;
}

ArticleRenderer::Page ArticleRenderer::render(const Article &article, const QString &templateText,
                                              const Settings &settings,
                                              const ImageCache &imageCache)
{
    Page page;
    page.baseUrl = webBaseUrl(article);
    QString body = bodyText(article, settings.hosts);
    const TweetBody tweets(settings.hosts);
    // Tweet processing runs before image substitution, so the substitution sees the processed
    // body.
    if (tweets.isTweet(article.linkurl()))
        body = tweets.process(body);
    if (settings.cacheImages)
        substituteCachedImages(body, imageCache, page);
    // A null template still returns the base URL and the image bookkeeping, with html left empty,
    // and images have already been queued.
    if (templateText.isNull())
        return page;
    // Only the body is inserted as raw HTML. The attachment title is escaped after translation.
    const QMap<QString, QString> values {
        { Stylesheet, stylesheetValue(settings) },
        { ArticleUrl, escapeHtml(article.linkurl()) },
        { ArticleTitle, escapeHtml(article.title()) },
        { ArticleBody, body },
        { AttachmentStyle, attachmentStyle(article) },
        { AttachmentTitle, escapeHtml(attachmentTitle(article)) },
    };
    DDLogVerbose(QStringLiteral("tmplstr %1").arg(templateText));
    page.html = fillTemplate(templateText, values);
    DDLogVerbose(QStringLiteral("html %1").arg(page.html));
    return page;
}

} // namespace tavik
