#pragma once

#include "data/records/Article.h"
#include "reading/ReadingHosts.h"

#include <QMap>
#include <QString>
#include <functional>

namespace tavik {

// Builds the article view's page from an article and a design template.
// Pure apart from what it is given: the template's text, the image cache's
// answers and the settings; it never waits for the network.
class ArticleRenderer
{
public:
    // The image cache as the renderer asks it.
    struct ImageCache
    {
        std::function<bool(const QString &url)> hasCachedImgForURL;
        std::function<QString(const QString &url)> getCachedImgForURL;
        std::function<void(const QString &url)> cacheImgForURL;
    };

    struct Settings
    {
        bool verticalDesign = false; // "verticaldesign"
        bool cacheImages = false; // "cacheimages"
        // Where the page loads the design's style sheet from.
        QString stylesheetAddress;
        ReadingHosts hosts = ReadingHosts::builtIn();

        // From the defaults, with the preview's style-sheet address.
        static Settings fromDefaults();
    };

    struct Page
    {
        QString html;
        // Local image address -> the remote address it replaced; only
        // meaningful when `imagesScanned`.
        QMap<QString, QString> locallyCachedImages;
        bool imagesScanned = false;
        // The address relative references resolve against: the content's
        // base, else the summary's, else the link; empty unless http(s).
        QString baseUrl;
    };

    // `templateText` null: the design could not be read; the page is empty.
    static Page render(const Article &article, const QString &templateText,
                       const Settings &settings, const ImageCache &imageCache);

    // The body before the design: the content when longer than 5 characters,
    // else the summary, with the Flash block when the article has a movie.
    static QString bodyText(const Article &article, const ReadingHosts &hosts);
    // "display:none;" without enclosures, else " ".
    static QString attachmentStyle(const Article &article);
    // "", "Load attachment: <name shortened to 35>" or "Load attachments".
    static QString attachmentTitle(const Article &article);
    // "<feed> - <author>", or the feed alone for an author shorter than 2.
    static QString authorLabel(const Article &article);

    // Replaces each of the six placeholders, ASCII case-insensitively, at
    // every occurrence, in one pass over the template: an inserted value is
    // never searched for placeholders again.
    static QString fillTemplate(const QString &templateText, const QMap<QString, QString> &values);

    // & < > " ' as character references: for text and attribute values alike.
    static QString escapeHtml(const QString &text);
};

} // namespace tavik
