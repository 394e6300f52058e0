#pragma once

#include "data/parsers/ItemIdListParser.h"
#include "data/records/Article.h"
#include "data/records/TextCleanup.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <chrono>
#include <functional>

namespace tavik {

class ImageCachePort;
class ParserServiceClient;
class XmlElement;

// Turns the service's Atom item replies into Articles with their comments and
// annotations, and reads its item-id lists. One parser serves one thread at a
// time; it keeps nothing between parses but filterVia and its settings.
//
// Never throws: a reply that is not Atom gives an empty list, and an entry
// that cannot be read is left out without losing the rest of the reply.
// Characters XML forbids are read as if they were not there.
class PostsParser
{
public:
    // What one items reply gave.
    struct Reading
    {
        // The articles of its entries that were read whole, in reply order.
        QList<ArticlePtr> articles;
        // An Atom feed read to its end, well-formed: only such a reply tells
        // which of the items asked for it does not hold.
        bool whole = false;
        // Read no further once a stop was asked for (setStopRequested):
        // what it holds are the entries read whole before.
        bool stopped = false;
    };

    // The client asked for selfUserID and told set_contid; not owned, and may
    // be null (no own id known, no continuation to reset).
    void setGoogcon(ParserServiceClient *client) { m_googcon = client; }
    ParserServiceClient *googcon() const { return m_googcon; }

    // Where images of recent items are offered for caching; not owned. Null
    // (the default) offers nothing. Offers are made only while the user default
    // "cacheimages" is on.
    void setImageCache(ImageCachePort *cache) { m_imageCache = cache; }
    ImageCachePort *imageCache() const { return m_imageCache; }

    // Turns every image-cache offer of the parse off (recommended items).
    void setNoImageCaching(bool value) { m_noImageCaching = value; }
    bool noImageCaching() const { return m_noImageCaching; }

    // The time one reply may spend looking for image sources in its entries'
    // HTML, all entries together. The pattern can take a tenth of a second on
    // a crafted body, so a reply of such entries would otherwise hold its
    // worker for many seconds; entries after the budget is spent offer no
    // images (their picture-service links still count).
    static constexpr std::chrono::milliseconds DefaultImageScanBudget { 500 };
    void setImageScanBudget(std::chrono::milliseconds budget) { m_imageScanBudget = budget; }

    // Asked between one entry of a reply and the next, and between the
    // parts of one read on past its breaks: once it answers true the reply
    // is read no further. Unset (the default), a reply is read to its end.
    void setStopRequested(std::function<bool()> stopRequested)
    {
        m_stopRequested = std::move(stopRequested);
    }

    // Whether the last reply with a self link was the friends' shared-items
    // stream, whose entries are kept only when they carry a via link.
    bool filterVia() const { return m_filterVia; }

    // The articles of a reply read whole; none when it broke off.
    QList<ArticlePtr> parseXML(const QByteArray &utf8) { return parseXML(utf8, QString()); }
    QList<ArticlePtr> parseXML(const QString &text) { return parseXML(text.toUtf8(), QString()); }
    // Leaves out the entry whose postID is `filterFor`.
    QList<ArticlePtr> parseXML(const QByteArray &utf8, const QString &filterFor);
    QList<ArticlePtr> parseXML(const QString &text, const QString &filterFor)
    {
        return parseXML(text.toUtf8(), filterFor);
    }
    // Also the entries a reply that broke off (cut short, or not XML from
    // some point on) held whole before the break. What the feed says of all
    // its entries (its self link, its continuation) reaches those read
    // before it only; the friends' filter is left as the last whole reply
    // left it.
    Reading readReply(const QByteArray &utf8);
    // readReply(), and when the reply broke at an entry it cannot read, also
    // the entries after that one, read on under the reply's own prolog;
    // `mostBreaks` damaged entries are passed over at the most. Every byte
    // is read a few times at the most however many entries break, and the
    // entries read on past a break give no item the reply gave before.
    // Still not whole: it tells nothing of the items it does not hold.
    Reading readReplyPastBreaks(const QByteArray &utf8, int mostBreaks);
    // parseXML() over a whole tree of the reply: what the streaming read
    // must give, record for record; a yardstick for checks, not for the
    // engine's replies.
    QList<ArticlePtr> parseXMLFromTree(const QByteArray &utf8, const QString &filterFor = {});

    // The feed's web page: its alternate link, else its self link, else "".
    // Null when the text is not well-formed XML.
    static QString getAlternateURL(const QByteArray &utf8);
    static QString getAlternateURL(const QString &text) { return getAlternateURL(text.toUtf8()); }
    // Whether a reply's self link (an article's `subscriptionID`) names the
    // friends' shared items, whose entries are kept only with a via link.
    static bool isFriendsSharedStream(const QString &selfLink);

    QList<ItemIdRecord> parseIDsFromJSON(const QByteArray &utf8) const
    {
        return ItemIdListParser::parseIDsFromJSON(utf8);
    }
    QList<ItemIdRecord> parseIDsFromJSON(const QString &text) const
    {
        return ItemIdListParser::parseIDsFromJSON(text.toUtf8());
    }
    QList<StateChange> parseStateChanges(const QByteArray &utf8) const;
    QList<StateChange> parseStateChanges(const QString &text) const
    {
        return parseStateChanges(text.toUtf8());
    }
    QList<ItemIdRecord> parseIDs(const QByteArray &utf8) const
    {
        return ItemIdListParser::parseIDs(utf8);
    }
    QStringList parseUnreadIDs(const QByteArray &utf8) const
    {
        return ItemIdListParser::parseUnreadIDs(utf8);
    }

    static QString decodeCharacterEntitiesIn(const QString &text)
    {
        return TextCleanup::decodeCharacterEntitiesIn(text);
    }
    static QString flattenHTML(const QString &text) { return TextCleanup::flattenHTML(text); }

private:
    struct FeedContext;

    FeedContext beginFeed(const QString &filterFor);
    static bool isFeedChildRead(const XmlElement &child);
    void readFeedChild(const XmlElement &child, FeedContext &feed);
    bool readFeed(const QByteArray &utf8, FeedContext &feed);
    bool stopAsked(FeedContext &feed) const;
    void readOnPastBreaks(const QByteArray &utf8, FeedContext &feed, int mostBreaks);
    // Drops the entries of `feed` from `from` on whose item `given` holds
    // or one before it gave; adds the items of those kept to `given`.
    static void dropItemsGivenBefore(FeedContext &feed, qsizetype from, QSet<QString> &given);
    QList<ArticlePtr> finishFeed(FeedContext &feed, bool whole);
    // The article of an entry, and whether the entry has a via link.
    struct ReadEntry
    {
        ArticlePtr article;
        bool hasVia = false;
    };
    ReadEntry entryFrom(const XmlElement &entry, FeedContext &feed);
    void fillMedia(Article &article, const XmlElement &entry, FeedContext &feed);
    void readHtmlPart(Article &article, const XmlElement &part, bool isSummary, FeedContext &feed);
    void offerImageSources(const QString &html, FeedContext &feed);
    void offerImage(const QString &url);
    QString selfUserID() const;

    ParserServiceClient *m_googcon = nullptr;
    ImageCachePort *m_imageCache = nullptr;
    bool m_filterVia = false;
    bool m_noImageCaching = false;
    std::chrono::milliseconds m_imageScanBudget = DefaultImageScanBudget;
    std::function<bool()> m_stopRequested;
};

} // namespace tavik
