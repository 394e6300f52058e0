#include "data/records/Article.h"

#include "data/records/ArtAnnotation.h"
#include "data/records/ArtComment.h"
#include "data/store/GuardedField.h"
#include "data/records/LiveArticleRegistry.h"
#include "platform/ArchivableRegistry.h"
#include "platform/KeyedArchiver.h"
#include "platform/KeyedUnarchiver.h"

namespace tavik {

namespace {

// Decoding goes through the registry's factory, which makes detached articles:
// an archive (clipboard, drag) is a snapshot and must not start listening.
[[maybe_unused]] const bool registered = [] {
    ArchivableRegistry::instance().registerClass(
        QStringLiteral("Article"), [] { return ArchivablePtr(Article::createDetached()); });
    return true;
}();

} // namespace

ArticlePtr Article::create()
{
    ArticlePtr article = createDetached();
    article->makeLive();
    return article;
}

ArticlePtr Article::createDetached()
{
    return std::make_shared<Article>(PrivateTag());
}

Article::Article(PrivateTag)
    : m_labels(std::make_shared<ArticleLabels>())
    , m_enclosures(std::make_shared<ArticleEnclosures>())
    , m_lastLocalUpdate(distantPast())
{ }

Article::~Article()
{
    if (m_live.load() && !m_postID.isEmpty())
        LiveArticleRegistry::instance().forget(this, m_postID);
}

void Article::makeLive()
{
    std::lock_guard lock(m_mutex);
    m_live.store(true);
    LiveArticleRegistry::instance().rekey(this, weak_from_this(), QString(), m_postID);
}

QDateTime Article::distantPast()
{
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}

ArticlePtr Article::copy() const
{
    ArticlePtr copy = create();
    copy->setUnread(unread());
    copy->setFavored(favored());
    copy->setShared(shared());
    copy->setBroadcastFriends(broadcastFriends());
    copy->setIsLink(isLink());
    copy->setIsPost(isPost());
    copy->setFresh(fresh());
    copy->setLike(like());
    copy->setHasEnclosures(hasEnclosures());
    {
        std::scoped_lock lock(m_mutex, copy->m_mutex);
        copy->m_author = m_author;
        copy->m_foreignBroadcast = m_foreignBroadcast;
        copy->m_feed = m_feed;
        copy->m_feedID = m_feedID;
        copy->m_title = m_title;
        copy->m_summary = m_summary;
        copy->m_content = m_content;
        copy->m_summaryBaseUrl = m_summaryBaseUrl;
        copy->m_contentBaseUrl = m_contentBaseUrl;
        copy->m_published = m_published;
        copy->m_updated = m_updated;
        copy->m_subscriptionID = m_subscriptionID;
        copy->m_sourceID = m_sourceID;
        copy->m_linkurl = m_linkurl;
        copy->m_contid = m_contid;
        copy->m_labels = m_labels;
        copy->m_enclosures = m_enclosures;
        copy->m_shockwaveEncl = m_shockwaveEncl;
    }
    // Last, so the copy is found under its id only once it is complete.
    copy->setPostID(postID());
    return copy;
}

// clang-format off
QString Article::author() const { return guardedGet(m_mutex, m_author); }
void Article::setAuthor(const QString &value) { guardedSet(m_mutex, m_author, value); }
QString Article::foreignBroadcast() const { return guardedGet(m_mutex, m_foreignBroadcast); }
void Article::setForeignBroadcast(const QString &value) { guardedSet(m_mutex, m_foreignBroadcast, value); }
QString Article::feed() const { return guardedGet(m_mutex, m_feed); }
void Article::setFeed(const QString &value) { guardedSet(m_mutex, m_feed, value); }
QString Article::feedID() const { return guardedGet(m_mutex, m_feedID); }
void Article::setFeedID(const QString &value) { guardedSet(m_mutex, m_feedID, value); }
QString Article::postID() const { return guardedGet(m_mutex, m_postID); }
QString Article::title() const { return guardedGet(m_mutex, m_title); }
void Article::setTitle(const QString &value) { guardedSet(m_mutex, m_title, value); }
QString Article::summary() const { std::lock_guard lock(m_mutex); return m_summary.text(); }
void Article::setSummary(const QString &value) { guardedSet(m_mutex, m_summary, StoredText(value)); }
void Article::setSummaryUtf8(QByteArray utf8) { guardedSet(m_mutex, m_summary, StoredText::fromUtf8(std::move(utf8))); }
QString Article::content() const { std::lock_guard lock(m_mutex); return m_content.text(); }
void Article::setContent(const QString &value) { guardedSet(m_mutex, m_content, StoredText(value)); }
void Article::setContentUtf8(QByteArray utf8) { guardedSet(m_mutex, m_content, StoredText::fromUtf8(std::move(utf8))); }
QByteArray Article::summaryUtf8() const { std::lock_guard lock(m_mutex); return m_summary.utf8(); }
QByteArray Article::contentUtf8() const { std::lock_guard lock(m_mutex); return m_content.utf8(); }
bool Article::summaryIsNull() const { std::lock_guard lock(m_mutex); return m_summary.isNull(); }
bool Article::contentIsNull() const { std::lock_guard lock(m_mutex); return m_content.isNull(); }
QString Article::summaryBaseUrl() const { return guardedGet(m_mutex, m_summaryBaseUrl); }
void Article::setSummaryBaseUrl(const QString &value) { guardedSet(m_mutex, m_summaryBaseUrl, value); }
QString Article::contentBaseUrl() const { return guardedGet(m_mutex, m_contentBaseUrl); }
void Article::setContentBaseUrl(const QString &value) { guardedSet(m_mutex, m_contentBaseUrl, value); }
QDateTime Article::published() const { return guardedGet(m_mutex, m_published); }
void Article::setPublished(const QDateTime &value) { guardedSet(m_mutex, m_published, value); }
QDateTime Article::updated() const { return guardedGet(m_mutex, m_updated); }
void Article::setUpdated(const QDateTime &value) { guardedSet(m_mutex, m_updated, value); }
QString Article::subscriptionID() const { return guardedGet(m_mutex, m_subscriptionID); }
void Article::setSubscriptionID(const QString &value) { guardedSet(m_mutex, m_subscriptionID, value); }
QString Article::sourceID() const { return guardedGet(m_mutex, m_sourceID); }
void Article::setSourceID(const QString &value) { guardedSet(m_mutex, m_sourceID, value); }
QString Article::linkurl() const { return guardedGet(m_mutex, m_linkurl); }
void Article::setLinkurl(const QString &value) { guardedSet(m_mutex, m_linkurl, value); }
QString Article::contid() const { return guardedGet(m_mutex, m_contid); }
void Article::setContid(const QString &value) { guardedSet(m_mutex, m_contid, value); }
ArticleLabelsPtr Article::labels() const { return guardedGet(m_mutex, m_labels); }
ArticleEnclosuresPtr Article::enclosures() const { return guardedGet(m_mutex, m_enclosures); }
QDateTime Article::lastLocalUpdate() const { return guardedGet(m_mutex, m_lastLocalUpdate); }
void Article::setLastLocalUpdate(const QDateTime &value) { guardedSet(m_mutex, m_lastLocalUpdate, value); }
QString Article::shockwaveEncl() const { return guardedGet(m_mutex, m_shockwaveEncl); }
void Article::setShockwaveEncl(const QString &value) { guardedSet(m_mutex, m_shockwaveEncl, value); }
QList<ArtCommentPtr> Article::comments() const { return guardedGet(m_mutex, m_comments); }
void Article::setComments(const QList<ArtCommentPtr> &value) { guardedSet(m_mutex, m_comments, value); }
QList<ArtAnnotationPtr> Article::annotations() const { return guardedGet(m_mutex, m_annotations); }
void Article::setAnnotations(const QList<ArtAnnotationPtr> &value) { guardedSet(m_mutex, m_annotations, value); }
// clang-format on

// The registry is updated under the article's lock so that two threads
// renaming one article cannot leave it filed under the id that lost.
void Article::setPostID(const QString &value)
{
    std::lock_guard lock(m_mutex);
    if (m_live.load() && value != m_postID)
        LiveArticleRegistry::instance().rekey(this, weak_from_this(), m_postID, value);
    m_postID = value;
}

void Article::setLabels(ArticleLabelsPtr value)
{
    if (!value)
        value = std::make_shared<ArticleLabels>();
    guardedSet(m_mutex, m_labels, value);
}

void Article::setEnclosures(ArticleEnclosuresPtr value)
{
    if (!value)
        value = std::make_shared<ArticleEnclosures>();
    guardedSet(m_mutex, m_enclosures, value);
}

void Article::encodeWithCoder(KeyedArchiver &coder) const
{
    std::lock_guard lock(m_mutex);
    coder.encodeString(QStringLiteral("foreignBroadcast"), m_foreignBroadcast);
    coder.encodeString(QStringLiteral("author"), m_author);
    coder.encodeString(QStringLiteral("feed"), m_feed);
    coder.encodeString(QStringLiteral("feedID"), m_feedID);
    coder.encodeString(QStringLiteral("postID"), m_postID);
    coder.encodeString(QStringLiteral("sourceID"), m_sourceID);
    coder.encodeString(QStringLiteral("title"), m_title);
    coder.encodeString(QStringLiteral("summary"), m_summary.text());
    coder.encodeString(QStringLiteral("content"), m_content.text());
    coder.encodeString(QStringLiteral("summaryBaseUrl"), m_summaryBaseUrl);
    coder.encodeString(QStringLiteral("contentBaseUrl"), m_contentBaseUrl);
    coder.encodeDate(QStringLiteral("published"), m_published);
    coder.encodeDate(QStringLiteral("updated"), m_updated);
    coder.encodeString(QStringLiteral("linkurl"), m_linkurl);
    coder.encodeString(QStringLiteral("contid"), m_contid);
    coder.encodeStringList(QStringLiteral("labels"), m_labels->toList());
    coder.encodeStringMap(QStringLiteral("enclosures"), m_enclosures->toMap());
    coder.encodeString(QStringLiteral("subscriptionID"), m_subscriptionID);
    coder.encodeString(QStringLiteral("shockwaveEncl"), m_shockwaveEncl);
    coder.encodeObjectList(QStringLiteral("comments"), m_comments);
    coder.encodeObjectList(QStringLiteral("annotations"), m_annotations);
    coder.encodeBool(QStringLiteral("unread"), unread());
    coder.encodeBool(QStringLiteral("favored"), favored());
    coder.encodeBool(QStringLiteral("shared"), shared());
    coder.encodeBool(QStringLiteral("broadcastFriends"), broadcastFriends());
    coder.encodeBool(QStringLiteral("isLink"), isLink());
    coder.encodeBool(QStringLiteral("isPost"), isPost());
    coder.encodeBool(QStringLiteral("fresh"), fresh());
    coder.encodeBool(QStringLiteral("like"), like());
    coder.encodeBool(QStringLiteral("hasEnclosures"), hasEnclosures());
}

// Comments and annotations are written but deliberately not read back: a
// decoded article is a dragged or pasted snapshot, and its readers need only
// the item's texts and flags.
bool Article::initWithCoder(KeyedUnarchiver &coder)
{
    std::lock_guard lock(m_mutex);
    m_foreignBroadcast = coder.decodeString(QStringLiteral("foreignBroadcast"));
    m_author = coder.decodeString(QStringLiteral("author"));
    m_feed = coder.decodeString(QStringLiteral("feed"));
    m_feedID = coder.decodeString(QStringLiteral("feedID"));
    m_postID = coder.decodeString(QStringLiteral("postID"));
    m_sourceID = coder.decodeString(QStringLiteral("sourceID"));
    m_title = coder.decodeString(QStringLiteral("title"));
    m_summary = coder.decodeString(QStringLiteral("summary"));
    m_content = coder.decodeString(QStringLiteral("content"));
    m_summaryBaseUrl = coder.decodeString(QStringLiteral("summaryBaseUrl"));
    m_contentBaseUrl = coder.decodeString(QStringLiteral("contentBaseUrl"));
    m_published = coder.decodeDate(QStringLiteral("published"));
    m_updated = coder.decodeDate(QStringLiteral("updated"));
    m_linkurl = coder.decodeString(QStringLiteral("linkurl"));
    m_contid = coder.decodeString(QStringLiteral("contid"));
    m_labels = std::make_shared<ArticleLabels>(coder.decodeStringList(QStringLiteral("labels")));
    m_enclosures
        = std::make_shared<ArticleEnclosures>(coder.decodeStringMap(QStringLiteral("enclosures")));
    m_subscriptionID = coder.decodeString(QStringLiteral("subscriptionID"));
    m_shockwaveEncl = coder.decodeString(QStringLiteral("shockwaveEncl"));
    m_lastLocalUpdate = distantPast();
    m_comments.clear();
    m_annotations.clear();
    setUnread(coder.decodeBool(QStringLiteral("unread")));
    setFavored(coder.decodeBool(QStringLiteral("favored")));
    setShared(coder.decodeBool(QStringLiteral("shared")));
    setBroadcastFriends(coder.decodeBool(QStringLiteral("broadcastFriends")));
    setIsLink(coder.decodeBool(QStringLiteral("isLink")));
    setIsPost(coder.decodeBool(QStringLiteral("isPost")));
    setFresh(coder.decodeBool(QStringLiteral("fresh")));
    setLike(coder.decodeBool(QStringLiteral("like")));
    setHasEnclosures(coder.decodeBool(QStringLiteral("hasEnclosures")));
    return true;
}

} // namespace tavik
