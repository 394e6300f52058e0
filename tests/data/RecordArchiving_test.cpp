/*
 * Archives records with KeyedArchiver and reads them back with KeyedUnarchiver, checking which
 * fields of Article, SubscriptionObject, ArtComment and ArtAnnotation come back and which are left
 * out. roundTrip archives a record and unarchives it with only the four record class names
 * allowed. A full article, with every flag and field set, is the common input. A probe class
 * registered under the name "Article" reads the raw keys that Article itself skips. The last tests
 * check Article::copy(), which shares the label and enclosure containers with its source but gives
 * the copy its own scalar fields.
 */
#include "data/records/ArtAnnotation.h"
#include "data/records/ArtComment.h"
#include "data/records/Article.h"
#include "data/records/LiveArticleRegistry.h"
#include "data/reader/ReaderConstants.h"
#include "data/records/SubscriptionObject.h"
#include "platform/ArchivableRegistry.h"
#include "platform/KeyedArchiver.h"
#include "platform/KeyedUnarchiver.h"

#include <gtest/gtest.h>

using namespace tavik;

namespace {

// The class names the unarchiver is allowed to build here; the test that allows only Article
// passes a narrower list instead.
const QStringList kRecordClasses { QStringLiteral("Article"), QStringLiteral("ArtComment"),
                                   QStringLiteral("ArtAnnotation"),
                                   QStringLiteral("SubscriptionObject") };

// Archives the record as its root object and decodes it back as T with kRecordClasses allowed; the
// result may be null, so callers assert on it before use.
template<class T> std::shared_ptr<T> roundTrip(const std::shared_ptr<T> &record)
{
    const QByteArray data = KeyedArchiver::archivedDataWithRootObject(ArchivablePtr(record));
    // Checks the write on its own, so a failure points at archiving rather than at decoding.
    EXPECT_FALSE(data.isEmpty());
    return KeyedUnarchiver::unarchiveObjectOfClass<T>(data, kRecordClasses);
}

ArticlePtr fullArticle()
{
    // Every flag is set to true, so a flag that archiving or copying loses shows up as false.
    ArticlePtr article = Article::create();
    article->setUnread(true);
    article->setFavored(true);
    article->setShared(true);
    article->setBroadcastFriends(true);
    article->setIsLink(true);
    article->setIsPost(true);
    article->setFresh(true);
    article->setLike(true);
    article->setHasEnclosures(true);
    article->setAuthor(QStringLiteral("Ada"));
    article->setForeignBroadcast(QStringLiteral("user/0123/state/com.google/broadcast"));
    article->setFeed(QStringLiteral("Feed title"));
    // The feed and post ids share the same kItemIdPrefix form.
    article->setFeedID(kItemIdPrefix + QStringLiteral("00000000000000ff"));
    article->setPostID(kItemIdPrefix + QStringLiteral("00000000000000ff"));
    article->setTitle(QStringLiteral("Title"));
    article->setSummary(QStringLiteral("<p>summary</p>"));
    article->setContent(QStringLiteral("<p>content</p>"));
    article->setSummaryBaseUrl(QStringLiteral("http://example.org/s"));
    article->setContentBaseUrl(QStringLiteral("http://example.org/c"));
    article->setPublished(QDateTime::fromSecsSinceEpoch(1300000000, Qt::UTC));
    article->setUpdated(QDateTime::fromSecsSinceEpoch(1300000500, Qt::UTC));
    // The %3F in the subscription id must come back as written, neither decoded nor encoded again.
    article->setSubscriptionID(QStringLiteral("http://example.org/feed%3Fa"));
    article->setSourceID(QStringLiteral("feed/http://example.org/feed"));
    article->setLinkurl(QStringLiteral("http://example.org/post"));
    article->setContid(QStringLiteral("CKXc"));
    article->labels()->assign({ QStringLiteral("user/-/label/News"), QStringLiteral("Tech") });
    article->enclosures()->insert(QStringLiteral("a.mp3"), QStringLiteral("http://e.org/a.mp3"));
    article->setShockwaveEncl(QStringLiteral("http://example.org/movie.swf"));
    // lastLocalUpdate, comments and annotations are set so the tests can see that neither decoding
    // nor copy() brings them back.
    article->setLastLocalUpdate(QDateTime::fromSecsSinceEpoch(1400000000, Qt::UTC));
    article->setComments(
        { std::make_shared<ArtComment>(QStringLiteral("nice"), QStringLiteral("c1"),
                                       QStringLiteral("Bob"), QStringLiteral("42")) });
    article->setAnnotations({ std::make_shared<ArtAnnotation>(
        QStringLiteral("note"), QStringLiteral("Eve"), QStringLiteral("7")) });
    return article;
}

// Reads back the keys an archived article wrote but Article itself skips.
class ArticleProbe final : public Archivable
{
public:
    // Reports the name "Article", which the probe registry maps to this class.
    QString className() const override { return QStringLiteral("Article"); }
    // Writes nothing, because the probe only decodes archives written by a real Article.
    void encodeWithCoder(KeyedArchiver &) const override { }
    // Reads the three keys that Article's own decoding does not restore: the comment and
    // annotation lists, each limited to its one class, and whether lastLocalUpdate was written at
    // all.
    bool initWithCoder(KeyedUnarchiver &coder) override
    {
        comments = coder.decodeObjectListOfClass<ArtComment>(QStringLiteral("comments"),
                                                             { QStringLiteral("ArtComment") });
        annotations = coder.decodeObjectListOfClass<ArtAnnotation>(
            QStringLiteral("annotations"), { QStringLiteral("ArtAnnotation") });
        hasLastLocalUpdate = coder.containsValueForKey(QStringLiteral("lastLocalUpdate"));
        return true;
    }

    QList<ArtCommentPtr> comments;
    QList<ArtAnnotationPtr> annotations;
    // Starts as true, so a false after decoding can only come from initWithCoder.
    bool hasLastLocalUpdate = true;
};

TEST(ArticleArchiving, everyArchivedFieldComesBack)
{
    const ArticlePtr original = fullArticle();
    const ArticlePtr decoded = roundTrip(original);
    ASSERT_TRUE(decoded);

    // All nine flags are joined in one check, each of which fullArticle set to true.
    EXPECT_TRUE(decoded->unread() && decoded->favored() && decoded->shared()
                && decoded->broadcastFriends() && decoded->isLink() && decoded->isPost()
                && decoded->fresh() && decoded->like() && decoded->hasEnclosures());
    EXPECT_EQ(decoded->author(), original->author());
    EXPECT_EQ(decoded->foreignBroadcast(), original->foreignBroadcast());
    EXPECT_EQ(decoded->feed(), original->feed());
    EXPECT_EQ(decoded->feedID(), original->feedID());
    EXPECT_EQ(decoded->postID(), original->postID());
    EXPECT_EQ(decoded->title(), original->title());
    EXPECT_EQ(decoded->summary(), original->summary());
    EXPECT_EQ(decoded->content(), original->content());
    EXPECT_EQ(decoded->summaryBaseUrl(), original->summaryBaseUrl());
    EXPECT_EQ(decoded->contentBaseUrl(), original->contentBaseUrl());
    EXPECT_EQ(decoded->published(), original->published());
    EXPECT_EQ(decoded->updated(), original->updated());
    EXPECT_EQ(decoded->subscriptionID(), original->subscriptionID());
    EXPECT_EQ(decoded->sourceID(), original->sourceID());
    EXPECT_EQ(decoded->linkurl(), original->linkurl());
    EXPECT_EQ(decoded->contid(), original->contid());
    // Labels and enclosures are compared by their contents, since the decoded article has
    // containers of its own.
    EXPECT_EQ(decoded->labels()->toList(), original->labels()->toList());
    EXPECT_EQ(decoded->enclosures()->toMap(), original->enclosures()->toMap());
    EXPECT_EQ(decoded->shockwaveEncl(), original->shockwaveEncl());
}

TEST(ArticleArchiving, decodedArticleIsADetachedSnapshot)
{
    const ArticlePtr original = fullArticle();
    const ArticlePtr decoded = roundTrip(original);
    ASSERT_TRUE(decoded);

    EXPECT_TRUE(decoded->comments().isEmpty());
    EXPECT_TRUE(decoded->annotations().isEmpty());
    // lastLocalUpdate is not restored, so it falls back to Article::distantPast().
    EXPECT_EQ(decoded->lastLocalUpdate(), Article::distantPast());
    // The decoded article is not live, unlike the original and the articles copy() returns.
    EXPECT_FALSE(decoded->isLive());
    // Its own containers: changing the snapshot leaves the original alone.
    decoded->labels()->append(QStringLiteral("extra"));
    EXPECT_FALSE(original->labels()->contains(QStringLiteral("extra")));
    // Only the original is kept in step with the database.
    EXPECT_EQ(LiveArticleRegistry::instance().liveArticles(original->postID()),
              QList<ArticlePtr> { original });
}

TEST(ArticleArchiving, commentsAndAnnotationsAreWrittenButLastLocalUpdateIsNot)
{
    const QByteArray data = KeyedArchiver::archivedDataWithRootObject(ArchivablePtr(fullArticle()));
    // A separate registry maps "Article" to ArticleProbe, so the unarchiver builds the probe from
    // the article's keys. The comment and annotation classes are registered too, so their lists
    // can be decoded.
    ArchivableRegistry probes;
    probes.registerClass<ArticleProbe>(QStringLiteral("Article"));
    probes.registerClass<ArtComment>(QStringLiteral("ArtComment"));
    probes.registerClass<ArtAnnotation>(QStringLiteral("ArtAnnotation"));

    const auto probe
        = KeyedUnarchiver::unarchiveObjectOfClass<ArticleProbe>(data, kRecordClasses, probes);
    ASSERT_TRUE(probe);
    ASSERT_EQ(probe->comments.size(), 1);
    EXPECT_EQ(probe->comments[0]->commentStr(), QStringLiteral("nice"));
    ASSERT_EQ(probe->annotations.size(), 1);
    EXPECT_EQ(probe->annotations[0]->annoUser(), QStringLiteral("Eve"));
    // The archive holds no lastLocalUpdate key, so the date is never written rather than merely
    // ignored on read.
    EXPECT_FALSE(probe->hasLastLocalUpdate);
}

TEST(ArticleArchiving, decodesWhenOnlyArticleIsAllowed)
{
    // The clipboard reader allows just the article; the comments it skips
    // must not make the whole archive fail.
    const QByteArray data = KeyedArchiver::archivedDataWithRootObject(ArchivablePtr(fullArticle()));
    const auto decoded
        = KeyedUnarchiver::unarchiveObjectOfClass<Article>(data, { QStringLiteral("Article") });
    ASSERT_TRUE(decoded);
    // The title shows that the article itself was decoded even though its comments were not
    // allowed.
    EXPECT_EQ(decoded->title(), QStringLiteral("Title"));
}

TEST(SubscriptionArchiving, everyFieldButLastFetchDateComesBack)
{
    auto original = std::make_shared<SubscriptionObject>();
    original->setIdname(QStringLiteral("feed/http://example.org/feed"));
    original->setTitle(QStringLiteral("Example"));
    original->setCats({ QStringLiteral("user/-/label/News"), QStringLiteral("user/-/label/A") });
    original->setLastUpdate(QStringLiteral("1300000000123"));
    original->setSortId(QStringLiteral("0A1B2C3D"));
    original->setHtmlUrl(QStringLiteral("http://example.org/"));
    // Set to the current time, yet the decoded value must be invalid, because lastFetchDate is not
    // restored.
    original->setLastFetchDate(QDateTime::currentDateTimeUtc());

    const auto decoded = roundTrip(original);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->idname(), original->idname());
    EXPECT_EQ(decoded->title(), original->title());
    EXPECT_EQ(decoded->cats(), original->cats());
    EXPECT_EQ(decoded->lastUpdate(), original->lastUpdate());
    EXPECT_EQ(decoded->sortId(), original->sortId());
    EXPECT_EQ(decoded->htmlUrl(), original->htmlUrl());
    EXPECT_FALSE(decoded->lastFetchDate().isValid());
}

TEST(SubscriptionArchiving, missingHtmlUrlStaysNull)
{
    auto original = std::make_shared<SubscriptionObject>();
    original->setIdname(QStringLiteral("feed/x"));
    const auto decoded = roundTrip(original);
    ASSERT_TRUE(decoded);
    // htmlUrl was never set, so it decodes as a null QString rather than an empty one.
    EXPECT_TRUE(decoded->htmlUrl().isNull());
}

TEST(CommentArchiving, commentsAndAnnotationsRoundTrip)
{
    // Both constructors take the text first and the user id last, and every field must come back.
    const auto comment
        = roundTrip(std::make_shared<ArtComment>(QStringLiteral("text"), QStringLiteral("id"),
                                                 QStringLiteral("user"), QStringLiteral("uid")));
    ASSERT_TRUE(comment);
    EXPECT_EQ(comment->commentStr(), QStringLiteral("text"));
    EXPECT_EQ(comment->commentID(), QStringLiteral("id"));
    EXPECT_EQ(comment->commentUser(), QStringLiteral("user"));
    EXPECT_EQ(comment->commentUserID(), QStringLiteral("uid"));

    const auto annotation = roundTrip(std::make_shared<ArtAnnotation>(
        QStringLiteral("anno"), QStringLiteral("user"), QStringLiteral("uid")));
    ASSERT_TRUE(annotation);
    EXPECT_EQ(annotation->annoStr(), QStringLiteral("anno"));
    EXPECT_EQ(annotation->annoUser(), QStringLiteral("user"));
    EXPECT_EQ(annotation->annoUserID(), QStringLiteral("uid"));
}

TEST(ArticleCopy, sharesLabelsAndEnclosuresButNotFlags)
{
    const ArticlePtr original = fullArticle();
    const ArticlePtr copy = original->copy();

    // A label added through the copy shows in the original, and an enclosure added to the original
    // shows in the copy, so the two share these containers.
    copy->labels()->append(QStringLiteral("added-through-copy"));
    EXPECT_TRUE(original->labels()->contains(QStringLiteral("added-through-copy")));
    original->enclosures()->insert(QStringLiteral("b.ogg"), QStringLiteral("http://e.org/b"));
    EXPECT_EQ(copy->enclosures()->value(QStringLiteral("b.ogg")), QStringLiteral("http://e.org/b"));

    // The flags and the title belong to the copy alone, so changing them leaves the original as
    // fullArticle built it.
    copy->setUnread(false);
    copy->setFavored(false);
    EXPECT_TRUE(original->unread());
    EXPECT_TRUE(original->favored());
    copy->setTitle(QStringLiteral("changed"));
    EXPECT_EQ(original->title(), QStringLiteral("Title"));
}

TEST(ArticleCopy, copiesFieldsButNotCommentsAnnotationsOrLastLocalUpdate)
{
    const ArticlePtr original = fullArticle();
    const ArticlePtr copy = original->copy();

    // Unlike a decoded snapshot, a copy is live.
    EXPECT_TRUE(copy->isLive());
    EXPECT_TRUE(copy->isPost() && copy->hasEnclosures() && copy->like());
    EXPECT_EQ(copy->postID(), original->postID());
    EXPECT_EQ(copy->feedID(), original->feedID());
    EXPECT_EQ(copy->sourceID(), original->sourceID());
    EXPECT_EQ(copy->published(), original->published());
    EXPECT_EQ(copy->shockwaveEncl(), original->shockwaveEncl());
    EXPECT_EQ(copy->foreignBroadcast(), original->foreignBroadcast());
    // As with decoding, comments, annotations and lastLocalUpdate don't carry over to the copy.
    EXPECT_TRUE(copy->comments().isEmpty());
    EXPECT_TRUE(copy->annotations().isEmpty());
    EXPECT_EQ(copy->lastLocalUpdate(), Article::distantPast());
}

} // namespace
