/*
 * Builds the clipboard and drag flavours of one article: plain text, a small HTML page, link
 * flavours for web links, and the article archived with KeyedArchiver under the caller's MIME
 * type. The HTML is escaped to ASCII after the whole page is assembled, so the feed's content is
 * covered too.
 */
#include "reading/ArticlePasteboard.h"

#include "platform/KeyedArchiver.h"

#include <QMimeData>
#include <QUrl>

namespace tavik::ArticlePasteboard {

namespace {

// What a receiver that reads the page as ASCII still shows right.
QString escapeExtendedCharacters(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.unicode() < 0x80) {
            escaped += c;
            continue;
        }
        char32_t codePoint = c.unicode();
        // A surrogate pair becomes one reference to the full code point, for example U+1F600 as
        // "&#128512;". An unpaired surrogate is written as the value of its own unit.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(c, text.at(i + 1));
            ++i;
        }
        escaped += QStringLiteral("&#%1;").arg(quint32(codePoint));
    }
    return escaped;
}

QByteArray utf16(const QString &text)
{
    // Two bytes per UTF-16 unit in host byte order, with no terminator.
    return QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

} // namespace

QString plainText(const Article &article)
{
    return QStringLiteral("%1\n%2\n\n").arg(article.title(), article.content());
}

QString html(const Article &article)
{
    // The content is the feed's HTML; link and title are text.
    const QString body = QStringLiteral("<a href=\"%1\">%2</a><br />%3<br /><br />")
                             .arg(article.linkurl().toHtmlEscaped(),
                                  article.title().toHtmlEscaped(), article.content());
    return escapeExtendedCharacters(QStringLiteral("<html><body>") + body
                                    + QStringLiteral("</body></html>"));
}

void write(QMimeData &data, const ArticlePtr &article, const QString &articleMimeType)
{
    // A null article writes no flavour at all.
    if (!article)
        return;
    const QUrl link(article->linkurl());
    if (link.scheme() == QLatin1String("http") || link.scheme() == QLatin1String("https")) {
        data.setUrls({ link });
        data.setData(QStringLiteral("text/x-moz-url"),
                     utf16(link.toString() + QLatin1Char('\n') + article->title()));
    }
    data.setText(plainText(*article));
    data.setHtml(html(*article));
    // The article pointer becomes the archive's root object.
    data.setData(articleMimeType,
                 KeyedArchiver::archivedDataWithRootObject(ArchivablePtr(article)));
}

} // namespace tavik::ArticlePasteboard
