/*
 * Turns the service's Atom feed replies into Article objects. Each reply runs through a
 * FeedContext: beginFeed sets it up, readFeed streams the root's children into readFeedChild (or
 * parseXMLFromTree walks a whole tree), and finishFeed stamps the continuation and subscription
 * id, applies the via and filterFor filters, then hands the collected image URLs to the image
 * cache. entryFrom builds one Article from an entry, with helpers for annotations, comments,
 * dates, category flags, enclosures and HTML bodies. m_filterVia carries the last whole reply's
 * self-link decision into later replies, and the image scan of a reply has a time budget.
 */
#include "data/parsers/PostsParser.h"

#include "data/images/ImageCachePort.h"
#include "data/parsers/AtomDates.h"
#include "data/parsers/PostsParserFeed.h"
#include "data/parsers/XmlDocument.h"
#include "data/reader/ParserServiceClient.h"
#include "data/reader/ReaderEscaping.h"
#include "data/records/ArtAnnotation.h"
#include "data/records/ArtComment.h"
#include "data/records/EntryCategories.h"
#include "data/records/ItemMediaLinks.h"
#include "platform/UserDefaults.h"
#include "support/logging/DDLog.h"

#include <QElapsedTimer>
#include <exception>

namespace {
const int ddLogLevel = tavik::LOG_LEVEL_INFO;
}

namespace tavik {

namespace {

// Items older than this are not worth caching images for.
const qint64 kRecentSeconds = 432000;

// A comment or annotation with a missing piece keeps "" for it: one odd
// comment must not cost the whole reply.
QList<ArtAnnotationPtr> annotationsOf(const XmlElement &entry)
{
    QList<ArtAnnotationPtr> annotations;
    for (const XmlElement &annotation : entry.children("gr:annotation")) {
        const XmlElement author = annotation.firstChild("author");
        // An annotation author without a "gr:user-id" gets "" rather than a null string.
        annotations.append(std::make_shared<ArtAnnotation>(
            annotation.firstChild("content").textOrEmpty(), author.firstChild("name").textOrEmpty(),
            author.hasAttribute("gr:user-id") ? author.attribute("gr:user-id")
                                              : QStringLiteral("")));
    }
    return annotations;
}

QList<ArtCommentPtr> commentsOf(const XmlElement &entry)
{
    QList<ArtCommentPtr> comments;
    for (const XmlElement &comment : entry.children("gr:comment")) {
        const XmlElement author = comment.firstChild("author");
        // The same rule as for annotations: each missing piece becomes "", so the comment is still
        // kept.
        comments.append(std::make_shared<ArtComment>(
            comment.firstChild("content").textOrEmpty(), comment.firstChild("id").textOrEmpty(),
            author.firstChild("name").textOrEmpty(),
            author.hasAttribute("gr:user-id") ? author.attribute("gr:user-id")
                                              : QStringLiteral("")));
    }
    return comments;
}

void readDates(Article &article, const XmlElement &entry)
{
    const QDateTime crawled
        = AtomDates::fromCrawlTimestamp(entry.attribute("gr:crawl-timestamp-msec"));
    // The crawl time, when readable, sets both dates and the "published" and "updated" elements
    // are not consulted.
    if (crawled.isValid()) {
        article.setPublished(crawled);
        article.setUpdated(crawled);
        return;
    }
    const QDateTime published = AtomDates::fromRFC3339(entry.firstChild("published").text());
    // Each date is set only when it parses, so an unreadable one leaves what Article::create gave.
    if (published.isValid())
        article.setPublished(published);
    const QDateTime updated = AtomDates::fromRFC3339(entry.firstChild("updated").text());
    if (updated.isValid())
        article.setUpdated(updated);
}

void readFlags(Article &article, const XmlElement &entry,
               const std::function<QString()> &selfUserID)
{
    QList<EntryCategory> categories;
    for (const XmlElement &category : entry.children("category"))
        categories.append({ category.attribute("label"), category.attribute("term") });

    // Flags are computed even without categories because the labels below always come from them.
    const EntryFlags flags = flagsFromCategories(categories, selfUserID);
    // With no category element at all, the flags stay as Article::create set them instead of being
    // forced to false.
    if (!categories.isEmpty()) {
        article.setUnread(flags.unread);
        article.setFavored(flags.favored);
        article.setFresh(flags.fresh);
        article.setLike(flags.like);
        article.setShared(flags.shared);
        article.setForeignBroadcast(flags.foreignBroadcast);
        article.setBroadcastFriends(flags.broadcastFriends);
        article.setIsLink(flags.isLink);
        article.setIsPost(flags.isPost);
    }
    // Applied after the categories so a locked read state overrides an unread or fresh category.
    if (entry.attribute("gr:is-read-state-locked") == QLatin1String("true")) {
        article.setUnread(false);
        article.setFresh(false);
    }
    article.setLabels(std::make_shared<ArticleLabels>(flags.labels));
}

void readEnclosureLinks(Article &article, const XmlElement &entry)
{
    auto enclosures = std::make_shared<ArticleEnclosures>();
    for (const XmlElement &link : entry.childrenWhere("link", "rel", "enclosure")) {
        const QString href = link.attribute("href");
        // A link without href is dropped.
        if (href.isNull())
            continue;
        // A Flash enclosure is kept apart and does not count toward hasEnclosures.
        if (link.attribute("type") == QLatin1String("application/x-shockwave-flash"))
            article.setShockwaveEncl(href);
        else
            enclosures->insert(href.section(QLatin1Char('/'), -1), href);
    }
    article.setHasEnclosures(!enclosures->isEmpty());
    article.setEnclosures(enclosures);
}

} // namespace

bool PostsParser::isFriendsSharedStream(const QString &selfLink)
{
    // For example ".../broadcast-friends" matches, while ".../broadcast-friends-comments" does
    // not; case is ignored.
    return selfLink.contains(QLatin1String("broadcast-friends"), Qt::CaseInsensitive)
        && !selfLink.contains(QLatin1String("broadcast-friends-comments"), Qt::CaseInsensitive);
}

QString PostsParser::selfUserID() const
{
    // Without a connection the own id is "", which makes stateChangeFor skip shares.
    return m_googcon != nullptr ? m_googcon->selfUserID() : QStringLiteral("");
}

PostsParser::FeedContext PostsParser::beginFeed(const QString &filterFor)
{
    // The connection's continuation id is reset at the start of every reply.
    if (m_googcon != nullptr)
        m_googcon->set_contid(QString());
    FeedContext context;
    context.filterFor = filterFor;
    // Images are offered only with a cache present, caching not switched off on this parser, and
    // the user's "cacheimages" setting on.
    context.offerImages = m_imageCache != nullptr && !m_noImageCaching
        && UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("cacheimages"));
    // One moment per reply, so every entry is judged recent against the same time.
    context.now = QDateTime::currentDateTimeUtc();
    return context;
}

bool PostsParser::isFeedChildRead(const XmlElement &child)
{
    // Only these three kinds are built as elements by the streaming reader; all other children are
    // passed over.
    return child.hasName("entry") || child.hasName("gr:continuation") || child.hasName("link");
}

void PostsParser::readFeedChild(const XmlElement &child, FeedContext &feed)
{
    if (child.hasName("entry")) {
        // Counted before reading, so an entry that throws and is skipped still counts as handed
        // over.
        ++feed.entriesHandedOver;
        // A failure in one entry drops just that entry and is logged; the rest of the reply is
        // kept.
        try {
            feed.entries.append(entryFrom(child, feed));
        } catch (const std::exception &error) {
            DDLogWarn(QStringLiteral("Skipped an item that could not be read: %1")
                          .arg(QString::fromUtf8(error.what())));
        } catch (...) {
            DDLogWarn(QStringLiteral("Skipped an item that could not be read"));
        }
    } else if (child.hasName("gr:continuation")) {
        // Only the first continuation counts; later ones are ignored.
        if (!feed.continuationSeen)
            feed.continuation = child.text();
        feed.continuationSeen = true;
    } else if (child.hasName("link") && child.hasAttributeValue("rel", "self")
               && !feed.selfLinkSeen) {
        feed.selfLinkSeen = true;
        const QString href = child.attribute("href");
        // Decided even when the self link has no href; a null href matches nothing, so it turns
        // filtering off.
        feed.filterVia = isFriendsSharedStream(href);
        if (!href.isNull())
            // The rest of the program keys subscriptions by the address with
            // the characters that would split a query escaped.
            feed.subscriptionID = ReaderEscaping::escapedPathDelimiters(href);
    }
}

QList<ArticlePtr> PostsParser::finishFeed(FeedContext &feed, bool whole)
{
    // Only a reply read to its end decides the filter: one that breaks off
    // leaves the parser as the last whole reply left it.
    if (whole && feed.selfLinkSeen)
        m_filterVia = feed.filterVia;
    // A reply without a self link falls back to the last whole reply's decision; a broken reply
    // with one uses its own decision for itself only.
    const bool filterVia = feed.selfLinkSeen ? feed.filterVia : m_filterVia;
    QList<ArticlePtr> articles;
    articles.reserve(feed.entries.size());
    for (const ReadEntry &entry : std::as_const(feed.entries)) {
        // Continuation and subscription are stamped on every entry, including the ones filtered
        // out below, since feed.entries holds the same shared articles.
        if (!feed.continuation.isNull())
            entry.article->setContid(feed.continuation);
        entry.article->setSubscriptionID(feed.subscriptionID);
        // In a friends' shared stream, only entries that carry a via link are kept.
        if (filterVia && !entry.hasVia)
            continue;
        // The item named by filterFor is left out of the result.
        if (!feed.filterFor.isNull() && entry.article->postID() == feed.filterFor)
            continue;
        articles.append(entry.article);
    }
    // Image offers come after all entries, and include those found in entries that were filtered
    // out.
    for (const QString &url : std::as_const(feed.imageOffers))
        offerImage(url);
    return articles;
}

// The entries are read one at a time as the reply streams past, so a page of
// hundreds of items never stands as one tree.
bool PostsParser::readFeed(const QByteArray &utf8, FeedContext &feed)
{
    return XmlDocument::forEachChildOfRoot(
        utf8, "feed", isFeedChildRead, [&](const XmlElement &child) { readFeedChild(child, feed); },
        XmlDocument::ForbiddenCharacters::LeaveOut, [&] { return stopAsked(feed); });
}

bool PostsParser::stopAsked(FeedContext &feed) const
{
    // Once a stop is seen it sticks, and the stop callback is not asked again for this reply.
    if (!feed.stopped && m_stopRequested)
        feed.stopped = m_stopRequested();
    return feed.stopped;
}

QList<ArticlePtr> PostsParser::parseXML(const QByteArray &utf8, const QString &filterFor)
{
    FeedContext feed = beginFeed(filterFor);
    // A reply that breaks off or is stopped gives no articles here.
    if (!readFeed(utf8, feed))
        return {};
    return finishFeed(feed, true);
}

PostsParser::Reading PostsParser::readReply(const QByteArray &utf8)
{
    return readReplyPastBreaks(utf8, 0);
}

PostsParser::Reading PostsParser::readReplyPastBreaks(const QByteArray &utf8, int mostBreaks)
{
    FeedContext feed = beginFeed(QString());
    Reading reading;
    reading.whole = readFeed(utf8, feed);
    if (!reading.whole && mostBreaks > 0)
        readOnPastBreaks(utf8, feed, mostBreaks);
    reading.stopped = feed.stopped;
    // With whole false, the entries read before the break are still returned, but m_filterVia is
    // not updated.
    reading.articles = finishFeed(feed, reading.whole);
    return reading;
}

QList<ArticlePtr> PostsParser::parseXMLFromTree(const QByteArray &utf8, const QString &filterFor)
{
    FeedContext feed = beginFeed(filterFor);
    const XmlDocument document
        = XmlDocument::fromBytes(utf8);
    const XmlElement root = document.documentElement();
    // A root other than "feed" gives nothing; other children are handed to readFeedChild, which
    // ignores them.
    if (!root.hasName("feed"))
        return {};
    for (const XmlElement &child : root.children())
        readFeedChild(child, feed);
    return finishFeed(feed, true);
}

PostsParser::ReadEntry PostsParser::entryFrom(const XmlElement &entry, FeedContext &feed)
{
    ArticlePtr article = Article::create();
    if (const XmlElement title = entry.firstChild("title"))
        article->setTitle(flattenHTML(decodeCharacterEntitiesIn(title.text())));
    const QString postID = entry.firstChild("id").text();
    article->setPostID(postID);
    const QList<ArtAnnotationPtr> annotations = annotationsOf(entry);
    if (!annotations.isEmpty())
        article->setAnnotations(annotations);
    const QList<ArtCommentPtr> comments = commentsOf(entry);
    if (!comments.isEmpty())
        article->setComments(comments);
    // The feed id of an item is its post id.
    article->setFeedID(postID);

    const XmlElement source = entry.firstChild("source");
    if (const XmlElement feedTitle = source.firstChild("title"))
        article->setFeed(decodeCharacterEntitiesIn(feedTitle.text()));
    if (source.hasAttribute("gr:stream-id"))
        article->setSourceID(decodeCharacterEntitiesIn(source.attribute("gr:stream-id")));
    if (const XmlElement authorName = entry.firstAtPath({ "author", "name" }))
        article->setAuthor(decodeCharacterEntitiesIn(authorName.text()));
    // An "unknown author" flag clears the author even when a name was given.
    if (entry.firstChild("author").attribute("gr:unknown-author") == QLatin1String("true"))
        article->setAuthor(QStringLiteral(""));

    readDates(*article, entry);
    if (const XmlElement alternate = entry.firstChildWhere("link", "rel", "alternate"))
        article->setLinkurl(alternate.attribute("href"));
    // The own id is fetched only if a category needs it.
    readFlags(*article, entry, [this] { return selfUserID(); });
    fillMedia(*article, entry, feed);

    const XmlElement via = entry.firstChildWhere("link", "rel", "via");
    if (via && via.hasAttribute("title"))
        article->setAuthor(via.attribute("title").replace(QLatin1Char('\''), QChar(0x00B4)));
    // hasVia feeds the friends'-stream filter in finishFeed.
    return { article, bool(via) };
}

void PostsParser::fillMedia(Article &article, const XmlElement &entry, FeedContext &feed)
{
    readEnclosureLinks(article, entry);
    if (const XmlElement summary = entry.firstChild("summary"))
        readHtmlPart(article, summary, true, feed);
    if (const XmlElement content = entry.firstChild("content"))
        readHtmlPart(article, content, false, feed);
}

// The bodies stay the UTF-8 they came as until someone reads them: most are
// stored and never shown, and the store takes UTF-8 too.
void PostsParser::readHtmlPart(Article &article, const XmlElement &part, bool isSummary,
                               FeedContext &feed)
{
    if (part.hasAttribute("xml:base")) {
        const QString base = part.attribute("xml:base");
        isSummary ? article.setSummaryBaseUrl(base) : article.setContentBaseUrl(base);
    }
    const QByteArray html = part.utf8Text();
    // An empty body is stored as "" and skips both image scans.
    if (html.isEmpty()) {
        isSummary ? article.setSummary(QStringLiteral("")) : article.setContent(QStringLiteral(""));
        return;
    }
    QString text; // converted once, and only for a scan that needs it
    // Shared by both scans so the UTF-8 is converted at most once per part.
    const auto htmlText = [&]() -> const QString & {
        if (text.isNull())
            text = QString::fromUtf8(html);
        return text;
    };
    // A cheap byte check first, so most bodies are never converted.
    if (ItemMediaLinks::mayHavePhotoLinks(html)) {
        for (const PhotoLink &photo : ItemMediaLinks::photoLinksIn(htmlText())) {
            article.enclosures()->insert(photo.enclosureName, photo.enclosureUrl);
            article.setHasEnclosures(true);
            if (feed.offerImages)
                feed.imageOffers.append(photo.cacheUrl);
        }
    }
    // Undated items count as old; items dated in the future as recent.
    const QDateTime published = article.published();
    // For example, published one day ago gives 86400 < 432000 and counts as recent; a future date
    // gives a negative span and counts too.
    const bool recent = published.isValid() && published.secsTo(feed.now) < kRecentSeconds;
    if (feed.offerImages && recent && !feed.imageScanBudgetSpent)
        offerImageSources(htmlText(), feed);
    isSummary ? article.setSummaryUtf8(html) : article.setContentUtf8(html);
}

void PostsParser::offerImageSources(const QString &html, FeedContext &feed)
{
    if (feed.imageScanBudgetSpent)
        return;
    // The budget is checked before a scan, so the last scan may overrun it; after that the flag
    // stops all further scans of this reply.
    if (feed.imageScanTime >= m_imageScanBudget) {
        feed.imageScanBudgetSpent = true;
        DDLogWarn(QStringLiteral("Looking for images took this reply's whole %1 ms; its "
                                 "remaining items offer none for caching")
                      .arg(m_imageScanBudget.count()));
        return;
    }
    QElapsedTimer timer;
    timer.start();
    const QStringList sources = ItemMediaLinks::imageSourcesIn(html);
    // Only time spent scanning is added to the budget.
    feed.imageScanTime += std::chrono::nanoseconds(timer.nsecsElapsed());
    feed.imageOffers += sources;
}

void PostsParser::offerImage(const QString &url)
{
    // Already cached images are not fetched again.
    if (!m_imageCache->hasCachedImgForURL(url))
        m_imageCache->cacheImgForURL(url);
}

QList<StateChange> PostsParser::parseStateChanges(const QByteArray &utf8) const
{
    return ItemIdListParser::parseStateChanges(utf8, [this] { return selfUserID(); });
}

QString PostsParser::getAlternateURL(const QByteArray &utf8)
{
    const XmlDocument document = XmlDocument::fromBytes(utf8);
    // An unreadable document gives a null string, while a readable one without a match gives "".
    if (!document.isValid())
        return {};
    const XmlElement feed = document.documentElement();
    if (!feed.hasName("feed"))
        return QStringLiteral("");
    // The alternate link is preferred; the self link is only a fallback.
    if (const XmlElement alternate = feed.firstChildWhere("link", "rel", "alternate"))
        return alternate.attribute("href");
    if (const XmlElement self = feed.firstChildWhere("link", "rel", "self"))
        return self.attribute("href");
    return QStringLiteral("");
}

} // namespace tavik
