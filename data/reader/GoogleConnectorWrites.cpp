// The write operations of the reader service client. Each one asks for a
// fresh edit token first, then posts its form; only the exact reply "OK"
// counts as done.
#include "data/reader/GoogleConnector.h"
#include "data/reader/ReaderEscaping.h"
#include "data/reader/ReaderLogLevel.h"
#include "data/reader/ReaderRequest.h"
#include "support/JSON/SBJson.h"
#include "support/logging/DDLog.h"
#include "support/logging/Redact.h"

#include <QDateTime>

namespace {
std::atomic<int> &ddLogLevel = tavik::ReaderLogLevel::level();

const QString EditTagPath = QStringLiteral("/reader/api/0/edit-tag?client=scroll");
const QString SubscriptionEditPath
    = QStringLiteral("/reader/api/0/subscription/edit?client=scroll");

QString fv(const QString &text)
{
    return tavik::ReaderEscaping::formValue(text);
}

QString tokenField(const QString &token)
{
    return QStringLiteral("T=") + token;
}

bool isNil(const QString &value)
{
    return value.isEmpty();
}
} // namespace

namespace tavik {

QString GoogleConnector::itemStateBodyPrefix(ItemStateWrite write)
{
    switch (write) {
    case ItemStateWrite::Read:
        return QStringLiteral(
            "ac=edit-tags&a=user/-/state/com.google/read&r=user/-/state/com.google/kept-unread");
    case ItemStateWrite::UnRead:
        return QStringLiteral(
            "ac=edit-tags&r=user/-/state/com.google/read&a=user/-/state/com.google/kept-unread");
    case ItemStateWrite::Favor:
        return QStringLiteral("ac=edit-tags&a=user/-/state/com.google/starred");
    case ItemStateWrite::UnFavor:
        return QStringLiteral("ac=edit-tags&r=user/-/state/com.google/starred");
    case ItemStateWrite::Share:
        return QStringLiteral("ac=edit-tags&a=user/-/state/com.google/broadcast");
    case ItemStateWrite::UnShare:
        return QStringLiteral("ac=edit-tags&r=user/-/state/com.google/broadcast");
    case ItemStateWrite::Like:
        return QStringLiteral("ac=edit-tags&a=user/-/state/com.google/like");
    case ItemStateWrite::UnLike:
        return QStringLiteral("ac=edit-tags&r=user/-/state/com.google/like");
    }
    return {};
}

bool GoogleConnector::itemStateKeepsCookies(ItemStateWrite write)
{
    return write == ItemStateWrite::Share || write == ItemStateWrite::UnShare;
}

HttpResult GoogleConnector::sendWrite(const QString &pathAndQuery, const QString &body,
                                      bool keepCookies, bool queued)
{
    HttpRequest request = ReaderRequest::postForm(ReaderRequest::readerUrl(pathAndQuery), body);
    request.handleCookies = keepCookies;
    RequestOptions options;
    options.activity = true;
    const HttpResult result = sendRequest(request, options);
    if (ReaderRequest::isAcceptedWriteReply(result))
        return result;
    if (result.hasReply())
        DDLogInfo(
            QStringLiteral("write refused: %1").arg(redactForLog(result.reply().body.left(512))));
    if (queued) {
        WriteQueue queue;
        {
            QMutexLocker locker(&m_portsMutex);
            queue = m_writeQueue;
        }
        if (queue)
            queue(request.url.toString(QUrl::FullyEncoded), body);
    }
    return result;
}

bool GoogleConnector::setItemState(ItemStateWrite write, const ArticlePtr &article)
{
    if (!article)
        return false;
    const QString token = getToken();
    const QString body = itemStateBodyPrefix(write) + QStringLiteral("&i=") + fv(article->feedID())
        + QLatin1Char('&') + tokenField(token);
    return ReaderRequest::isAcceptedWriteReply(
        sendWrite(EditTagPath, body, itemStateKeepsCookies(write), true));
}

bool GoogleConnector::setClicked(const ArticlePtr &article)
{
    if (!article)
        return false;
    const QString token = getToken();
    const QString body = QStringLiteral("a=user/-/state/com.google/tracking-item-link-used&s=")
        + fv(article->sourceID()) + QStringLiteral("&i=") + fv(article->feedID()) + QLatin1Char('&')
        + tokenField(token);
    return ReaderRequest::isAcceptedWriteReply(sendWrite(EditTagPath, body, false, true));
}

bool GoogleConnector::editTagsForPost(const ArticlePtr &article, const QStringList &addTags,
                                      const QStringList &removeTags)
{
    if (!article)
        return false;
    const QString token = getToken();
    QString body = QStringLiteral("async=true&");
    for (const QString &name : addTags) {
        if (!name.isEmpty())
            body += QStringLiteral("a=user/-/label/") + fv(name) + QLatin1Char('&');
    }
    for (const QString &name : removeTags) {
        if (!name.isEmpty())
            body += QStringLiteral("r=user/-/label/") + fv(name) + QLatin1Char('&');
    }
    body += QStringLiteral("i=") + fv(article->postID()) + QLatin1Char('&') + tokenField(token);
    return ReaderRequest::isAcceptedWriteReply(sendWrite(EditTagPath, body, false, false));
}

QString GoogleConnector::addComment(const ArticlePtr &article, const QString &comment)
{
    if (!article)
        return QStringLiteral("");
    const QString token = getToken();
    const QString body = QStringLiteral("s=user/-/state/com.google/broadcast&i=")
        + fv(article->feedID()) + QStringLiteral("&action=addcomment&output=json&comment=")
        + fv(comment) + QLatin1Char('&') + tokenField(token);
    const HttpResult result
        = sendWrite(QStringLiteral("/reader/api/0/comment/edit?client=scroll"), body, false, false);
    return result.hasReply() ? QString::fromUtf8(result.reply().body) : QStringLiteral("");
}

bool GoogleConnector::setShareWithNote(const ArticlePtr &article, const QString &note)
{
    if (!article)
        return false;
    const QString token = getToken();
    // The choice is made on the escaped content, so that a short text whose
    // form value only grows by encoding (a lone "&") still gives way to the
    // summary.
    const QString snippet = ReaderEscaping::escaped(article->content()).size() > 2
        ? fv(article->content())
        : fv(article->summary());
    const QString feedTitle = fv(article->feed());
    // The record knows no address of the feed but its stream id; the feed's
    // title goes as its source address, as the service has always been sent.
    const QString body = QStringLiteral("title=") + fv(article->title()) + QStringLiteral("&url=")
        + fv(article->linkurl()) + QStringLiteral("&annotation=") + fv(note)
        + QStringLiteral("&share=true&linkify=false&snippet=") + snippet
        + QStringLiteral("&srcTitle=") + feedTitle + QStringLiteral("&srcUrl=") + feedTitle
        + QLatin1Char('&') + tokenField(token);
    return ReaderRequest::isAcceptedWriteReply(
        sendWrite(QStringLiteral("/reader/api/0/item/edit?&client=link-bookmarklet-form"), body,
                  false, false));
}

bool GoogleConnector::addNote(const QString &note, const QString &title, const QStringList &tags,
                              bool share)
{
    Q_UNUSED(tags) // the service takes no tags with a note
    const QString token = getToken();
    QString body;
    if (!title.isEmpty())
        body = QStringLiteral("title=") + fv(title) + QLatin1Char('&');
    body += QStringLiteral("snippet=") + fv(note) + QStringLiteral("&share=")
        + (share ? QStringLiteral("true") : QStringLiteral("false"))
        + QStringLiteral("&linkify=true&") + tokenField(token);
    return ReaderRequest::isAcceptedWriteReply(
        sendWrite(QStringLiteral("/reader/api/0/item/edit?client=scroll"), body, false, false));
}

bool GoogleConnector::removeNote(const QString &itemId)
{
    const QString token = getToken();
    const QString body = QStringLiteral("i=") + fv(itemId) + QLatin1Char('&') + tokenField(token);
    return ReaderRequest::isAcceptedWriteReply(
        sendWrite(QStringLiteral("/reader/api/0/item/delete?client=scroll"), body, false, false));
}

bool GoogleConnector::setLabel(const QString &label, const QString &feed)
{
    const QString token = getToken();
    if (isNil(label) || isNil(feed))
        return false;
    const QString body = QStringLiteral("ac=edit&a=") + fv(label) + QStringLiteral("&s=")
        + ReaderEscaping::hexEscaped(feed) + QLatin1Char('&') + tokenField(token);
    const HttpResult result = sendWrite(SubscriptionEditPath, body, false, true);
    // Without any reply the label change is queued and will be replayed, so
    // the caller may show it as made.
    return ReaderRequest::isAcceptedWriteReply(result) || !result.hasReply();
}

bool GoogleConnector::unsetLabel(const QString &label, const QString &feed)
{
    if (isNil(label) || isNil(feed))
        return false;
    const QString token = getToken();
    const QString body = QStringLiteral("ac=edit&r=") + fv(label) + QStringLiteral("&s=")
        + ReaderEscaping::hexEscaped(feed) + QLatin1Char('&') + tokenField(token);
    const HttpResult result = sendWrite(SubscriptionEditPath, body, false, true);
    return ReaderRequest::isAcceptedWriteReply(result) || !result.hasReply();
}

bool GoogleConnector::setName(const QString &title, const QString &feed)
{
    const QString token = getToken();
    const QString body = QStringLiteral("ac=edit&t=") + fv(title) + QStringLiteral("&s=")
        + ReaderEscaping::hexEscaped(feed) + QLatin1Char('&') + tokenField(token);
    return ReaderRequest::isAcceptedWriteReply(sendWrite(SubscriptionEditPath, body, false, false));
}

bool GoogleConnector::renameFolder(const QString &oldLabel, const QString &newName,
                                   const QStringList &feeds)
{
    const QString token = getToken();
    QString streams;
    for (const QString &feed : feeds)
        streams += QStringLiteral("s=") + fv(feed) + QLatin1Char('&');
    const QString body = QStringLiteral("ac=edit&r=") + fv(oldLabel)
        + QStringLiteral("&a=user/-/label/") + fv(newName) + QLatin1Char('&') + streams
        + tokenField(token);
    return ReaderRequest::isAcceptedWriteReply(sendWrite(SubscriptionEditPath, body, false, false));
}

QString GoogleConnector::subscribeToFeed(const QString &feedAddress)
{
    const QString token = getToken();
    const QString body = QStringLiteral("ac=subscribe&quickadd=")
        + ReaderEscaping::hexEscaped(feedAddress) + QLatin1Char('&') + tokenField(token);
    const HttpResult result
        = sendWrite(QStringLiteral("/reader/api/0/subscription/quickadd?client=screen&output=xml"),
                    body, false, false);
    if (!result.hasReply())
        return QStringLiteral("");
    // The query asks for XML, but the service answers quick-adds in JSON.
    const QVariantMap reply = JSONValue(result.reply().body).toMap();
    const QVariant count = reply.value(QStringLiteral("numResults"));
    if (count.typeId() != QMetaType::LongLong || count.toLongLong() != 1)
        return QStringLiteral("");
    const QVariant streamId = reply.value(QStringLiteral("streamId"));
    return streamId.typeId() == QMetaType::QString ? streamId.toString() : QStringLiteral("");
}

bool GoogleConnector::unsubscribeFromFeed(const QString &feed)
{
    const QString token = getToken();
    const QString body = QStringLiteral("ac=unsubscribe&s=") + ReaderEscaping::hexEscaped(feed)
        + QLatin1Char('&') + tokenField(token);
    return ReaderRequest::isAcceptedWriteReply(sendWrite(
        QStringLiteral("/reader/api/0/subscription/edit?client=screen"), body, false, false));
}

bool GoogleConnector::disableLabel(const QString &label)
{
    const QString token = getToken();
    const QString body = QStringLiteral("s=") + fv(label) + QLatin1Char('&') + tokenField(token);
    return ReaderRequest::isAcceptedWriteReply(
        sendWrite(QStringLiteral("/reader/api/0/disable-tag?client=settings"), body, false, false));
}

bool GoogleConnector::markAllAsRead(const QString &streamId)
{
    const QString token = getToken();
    if (isNil(streamId))
        return false;
    // Microseconds, from whole seconds: the service compares with item times
    // in microseconds and wants nothing newer than the moment of the click.
    const quint64 ts = static_cast<quint64>(QDateTime::currentSecsSinceEpoch()) * 1000000ULL;
    const QString body = QStringLiteral("s=") + ReaderEscaping::markAllAsReadStream(streamId)
        + QStringLiteral("&ts=") + QString::number(ts) + QLatin1Char('&') + tokenField(token);
    return ReaderRequest::isAcceptedWriteReply(sendWrite(
        QStringLiteral("/reader/api/0/mark-all-as-read?client=scroll"), body, false, false));
}

} // namespace tavik
