#pragma once

#include "data/records/ArticleEnclosures.h"
#include "data/records/ArticleLabels.h"
#include "data/records/StoredText.h"
#include "platform/Archivable.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>

namespace tavik {

class ArtAnnotation;
class ArtComment;
class Article;

using ArticlePtr = std::shared_ptr<Article>;
using ArtAnnotationPtr = std::shared_ptr<ArtAnnotation>;
using ArtCommentPtr = std::shared_ptr<ArtComment>;

// One item of a feed with its states. Shared by pointer across threads: the
// flags are atomics and every other field sits behind the article's own lock,
// so a getter hands back a value that stays valid even when a worker replaces
// the field at the same moment.
//
// Two kinds exist. A live article (create(), copy()) keeps its flags in step
// with the database: it reloads them on "updatedArticleWithID" for its own
// item and clears unread/fresh on "markedAllAsReadNotification" for its
// stream. A detached article (createDetached(), and every article decoded from
// an archive) is a snapshot and never changes on its own.
class Article final : public Archivable, public std::enable_shared_from_this<Article>
{
    struct PrivateTag
    {
        explicit PrivateTag() = default;
    };

public:
    // A new, empty live article: lastLocalUpdate at the distant past, listening
    // to both notifications from any thread until it is destroyed.
    static ArticlePtr create();
    // A new, empty article that does not listen (what decoding makes).
    static ArticlePtr createDetached();

    explicit Article(PrivateTag);
    ~Article() override;
    Article(const Article &) = delete;
    Article &operator=(const Article &) = delete;

    // A new live article with the same texts, dates, flags, labels and
    // enclosures; labels and enclosures are the same shared containers. The
    // copy's comments and annotations are empty and its lastLocalUpdate is the
    // distant past.
    ArticlePtr copy() const;

    bool isLive() const { return m_live.load(); }

    // The date every article starts from, far before any real date.
    static QDateTime distantPast();

    // Articles travel in lists next to plain strings; they never equal one and
    // count as holding nothing.
    bool isEqualToString(const QString &) const { return false; }
    int count() const { return 0; }

    // Flags: safe to read on any thread while another changes them.
    bool unread() const { return m_unread.load(); }
    void setUnread(bool value) { m_unread.store(value); }
    bool favored() const { return m_favored.load(); }
    void setFavored(bool value) { m_favored.store(value); }
    bool shared() const { return m_shared.load(); }
    void setShared(bool value) { m_shared.store(value); }
    bool broadcastFriends() const { return m_broadcastFriends.load(); }
    void setBroadcastFriends(bool value) { m_broadcastFriends.store(value); }
    bool isLink() const { return m_isLink.load(); }
    void setIsLink(bool value) { m_isLink.store(value); }
    bool isPost() const { return m_isPost.load(); }
    void setIsPost(bool value) { m_isPost.store(value); }
    bool fresh() const { return m_fresh.load(); }
    void setFresh(bool value) { m_fresh.store(value); }
    bool like() const { return m_like.load(); }
    void setLike(bool value) { m_like.store(value); }
    bool hasEnclosures() const { return m_hasEnclosures.load(); }
    void setHasEnclosures(bool value) { m_hasEnclosures.store(value); }

    QString author() const;
    void setAuthor(const QString &value);
    QString foreignBroadcast() const;
    void setForeignBroadcast(const QString &value);
    QString feed() const;
    void setFeed(const QString &value);
    QString feedID() const;
    void setFeedID(const QString &value);
    // The full item id (kItemIdPrefix + 16 hex digits), the record's key.
    QString postID() const;
    void setPostID(const QString &value);
    QString title() const;
    void setTitle(const QString &value);
    QString summary() const;
    void setSummary(const QString &value);
    QString content() const;
    void setContent(const QString &value);
    // The texts of non-NULL columns as the store holds them, converted when
    // first read.
    void setSummaryUtf8(QByteArray utf8);
    void setContentUtf8(QByteArray utf8);
    // For the store, which takes UTF-8: a text still held as UTF-8 is
    // handed over as it is, never converted there and back.
    QByteArray summaryUtf8() const;
    QByteArray contentUtf8() const;
    bool summaryIsNull() const;
    bool contentIsNull() const;
    QString summaryBaseUrl() const;
    void setSummaryBaseUrl(const QString &value);
    QString contentBaseUrl() const;
    void setContentBaseUrl(const QString &value);
    QDateTime published() const;
    void setPublished(const QDateTime &value);
    QDateTime updated() const;
    void setUpdated(const QDateTime &value);
    QString subscriptionID() const;
    void setSubscriptionID(const QString &value);
    QString sourceID() const;
    void setSourceID(const QString &value);
    QString linkurl() const;
    void setLinkurl(const QString &value);
    QString contid() const;
    void setContid(const QString &value);

    // Never null. The setters share what they are given (a null pointer gives
    // a new empty container): the caller's later changes show here.
    ArticleLabelsPtr labels() const;
    void setLabels(ArticleLabelsPtr value);
    ArticleEnclosuresPtr enclosures() const;
    void setEnclosures(ArticleEnclosuresPtr value);

    QDateTime lastLocalUpdate() const;
    void setLastLocalUpdate(const QDateTime &value);
    QString shockwaveEncl() const;
    void setShockwaveEncl(const QString &value);
    QList<ArtCommentPtr> comments() const;
    void setComments(const QList<ArtCommentPtr> &value);
    QList<ArtAnnotationPtr> annotations() const;
    void setAnnotations(const QList<ArtAnnotationPtr> &value);

    // Archived under the field names; comments and annotations are written
    // but not read back, lastLocalUpdate is neither. Decoding yields a
    // detached article.
    QString className() const override { return QStringLiteral("Article"); }
    void encodeWithCoder(KeyedArchiver &coder) const override;
    bool initWithCoder(KeyedUnarchiver &coder) override;

private:
    void makeLive();

    std::atomic<bool> m_unread { false };
    std::atomic<bool> m_favored { false };
    std::atomic<bool> m_shared { false };
    std::atomic<bool> m_broadcastFriends { false };
    std::atomic<bool> m_isLink { false };
    std::atomic<bool> m_isPost { false };
    std::atomic<bool> m_fresh { false };
    std::atomic<bool> m_like { false };
    std::atomic<bool> m_hasEnclosures { false };
    std::atomic<bool> m_live { false };

    // Guards every field below. Held while calling out only in setPostID
    // and makeLive, into the registry, which never takes an article's lock.
    mutable std::mutex m_mutex;
    QString m_author;
    QString m_foreignBroadcast;
    QString m_feed;
    QString m_feedID;
    QString m_postID;
    QString m_title;
    mutable StoredText m_summary;
    mutable StoredText m_content;
    QString m_summaryBaseUrl;
    QString m_contentBaseUrl;
    QDateTime m_published;
    QDateTime m_updated;
    QString m_subscriptionID;
    QString m_sourceID;
    QString m_linkurl;
    QString m_contid;
    ArticleLabelsPtr m_labels;
    ArticleEnclosuresPtr m_enclosures;
    QDateTime m_lastLocalUpdate;
    QString m_shockwaveEncl;
    QList<ArtCommentPtr> m_comments;
    QList<ArtAnnotationPtr> m_annotations;
};

} // namespace tavik
