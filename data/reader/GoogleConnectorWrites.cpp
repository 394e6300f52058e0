// The write operations of the reader service client. Each one asks for a
// fresh edit token first, then posts its form; its row of ReaderWriteTable
// says what counts as done and whether a failure is queued.
#include "data/archives/OfflineWriteQueue.h"
#include "data/reader/GoogleConnector.h"
#include "data/reader/ReaderEscaping.h"
#include "data/reader/ReaderLogLevel.h"
#include "data/reader/ReaderRequest.h"
#include "support/logging/DDLog.h"
#include "support/logging/Redact.h"

#include <QDateTime>
#include <optional>

namespace {
// Every write goes through sendWrite. It looks up the write's row in ReaderWriteTable and holds a
// WriteUnderWay for the row's path. For rows that may be queued, it also takes the queue's
// write-order lock. It then fetches a token, builds the form body from the row and the given
// values, and posts it. An accepted queued write is reported to the m_writeDelivered callback,
// while a failed one is offered to m_writeQueue, and the outcome records whether the queue took
// it. write, writeForText and writeEnding then ask the same row how to read that outcome: as a
// bool, as text or as an Ending.
std::atomic<int> &ddLogLevel = tavik::ReaderLogLevel::level();

// An empty string counts as nil, so a null QString and an empty one are both rejected.
bool isNil(const QString &value)
{
    return value.isEmpty();
}

// Names, in order, that are not empty: the label edits skip empty ones.
QStringList nonEmpty(const QStringList &names)
{
    QStringList kept;
    for (const QString &name : names) {
        if (!name.isEmpty())
            kept.append(name);
    }
    return kept;
}
} // namespace

namespace tavik {

GoogleConnector::WriteOutcome GoogleConnector::sendWrite(Write write,
                                                         const ReaderWriteTable::Values &values)
{
    const ReaderWriteTable::Definition &definition = ReaderWriteTable::definition(write);
    const WriteUnderWay underWay(*this, definition.pathAndQuery);
    // A write that could be queued goes in the queue's order with the replay.
    std::optional<QMutexLocker<QMutex>> ordered;
    // The lock is held until return. It covers the token fetch, the send and the hand-off to the
    // delivered callback or to the queue.
    if (definition.options.queued)
        ordered.emplace(&OfflineWriteQueue::writeOrder());
    const QString token = getToken();
    const QString body = ReaderWriteTable::body(definition, values, token);
    HttpRequest request
        = ReaderRequest::postForm(ReaderRequest::readerUrl(definition.pathAndQuery), body);
    // Cookies are handled only for rows that keep them.
    request.handleCookies = definition.options.keepsCookies;
    RequestOptions options;
    options.activity = true;
    WriteOutcome outcome { sendRequest(request, options) };
    if (ReaderRequest::isAcceptedWriteReply(outcome.result)) {
        if (definition.options.queued) {
            WriteDelivered delivered;
            {
                QMutexLocker locker(&m_portsMutex);
                // The callback is copied under m_portsMutex and called after the lock is released.
                delivered = m_writeDelivered;
            }
            // The callback gets the fully encoded URL and the body with its token. This is the
            // same pair that would have been queued had the write failed.
            if (delivered)
                delivered(request.url.toString(QUrl::FullyEncoded), body);
        }
        return outcome;
    }
    // At most 512 bytes of a refusal body are logged, and only after redaction.
    if (outcome.result.hasReply())
        DDLogInfo(QStringLiteral("write refused: %1")
                      .arg(redactForLog(outcome.result.reply().body.left(512))));
    if (definition.options.queued) {
        WriteQueue queue;
        {
            QMutexLocker locker(&m_portsMutex);
            queue = m_writeQueue;
        }
        // queued stays false when no queue is set or when the queue declines the pair.
        outcome.queued = queue && queue(request.url.toString(QUrl::FullyEncoded), body);
    }
    return outcome;
}

bool GoogleConnector::write(Write write, const ReaderWriteTable::Values &values)
{
    const WriteOutcome outcome = sendWrite(write, values);
    // The row's success rule sees whether the write was queued, not only the reply itself.
    return ReaderWriteTable::succeeded(ReaderWriteTable::definition(write).success, outcome.result,
                                       outcome.queued);
}

QString GoogleConnector::writeForText(Write write, const ReaderWriteTable::Values &values)
{
    const WriteOutcome outcome = sendWrite(write, values);
    return ReaderWriteTable::resultText(ReaderWriteTable::definition(write).success,
                                        outcome.result);
}

GoogleConnector::EndedWrite GoogleConnector::writeEnding(Write write,
                                                         const ReaderWriteTable::Values &values)
{
    const WriteOutcome outcome = sendWrite(write, values);
    const ReaderWriteTable::Definition &definition = ReaderWriteTable::definition(write);
    // The Ending and the reply text are both read from one send, through the same row.
    return { ReaderWriteTable::ending(definition.success, outcome.result, outcome.queued),
             ReaderWriteTable::resultText(definition.success, outcome.result) };
}

bool GoogleConnector::itemWrite(Write write, const ArticlePtr &article)
{
    // A null article fails before any token is fetched or any request is sent.
    if (!article)
        return false;
    return this->write(write, { { article->feedID() } });
}

bool GoogleConnector::setClicked(const ArticlePtr &article)
{
    if (!article)
        return false;
    return write(Write::Clicked, { { article->sourceID() }, { article->feedID() } });
}

bool GoogleConnector::editTagsForPost(const ArticlePtr &article, const QStringList &addTags,
                                      const QStringList &removeTags)
{
    if (!article)
        return false;
    // Empty tag names are dropped from both lists. The added tags fill the row's first field, the
    // removed tags its second, and the post id its third.
    return write(Write::EditTags,
                 { nonEmpty(addTags), nonEmpty(removeTags), { article->postID() } });
}

QString GoogleConnector::addComment(const ArticlePtr &article, const QString &comment)
{
    if (!article)
        return QStringLiteral("");
    return writeForText(Write::AddComment, { { article->feedID() }, { comment } });
}

bool GoogleConnector::setShareWithNote(const ArticlePtr &article, const QString &note)
{
    if (!article)
        return false;
    // The choice is made on the escaped content, so that a short text whose
    // form value only grows by encoding (a lone "&") still gives way to the
    // summary.
    const QString snippet = ReaderEscaping::escaped(article->content()).size() > 2
        ? article->content()
        : article->summary();
    // The values are positional, and the feed is passed twice to fill two of the row's fields.
    return write(Write::ShareWithNote,
                 { { article->title() },
                   { article->linkurl() },
                   { note },
                   { snippet },
                   { article->feed() },
                   { article->feed() } });
}

bool GoogleConnector::addNote(const QString &note, const QString &title, const QStringList &tags,
                              bool share)
{
    Q_UNUSED(tags) // the service takes no tags with a note
    const QStringList titleField = title.isEmpty() ? QStringList() : QStringList { title };
    return write(
        Write::AddNote,
        { titleField, { note }, { share ? QStringLiteral("true") : QStringLiteral("false") } });
}

bool GoogleConnector::removeNote(const QString &itemId)
{
    return write(Write::RemoveNote, { { itemId } });
}

bool GoogleConnector::setLabel(const QString &label, const QString &feed)
{
    if (isNil(label) || isNil(feed)) {
        // The token is asked for before the arguments are looked at.
        getToken();
        return false;
    }
    return write(Write::SetLabel, { { label }, { feed } });
}

bool GoogleConnector::unsetLabel(const QString &label, const QString &feed)
{
    // Unlike setLabel, an empty argument here returns without asking for a token.
    if (isNil(label) || isNil(feed))
        return false;
    return write(Write::UnsetLabel, { { label }, { feed } });
}

bool GoogleConnector::setName(const QString &title, const QString &feed)
{
    return write(Write::SetName, { { title }, { feed } });
}

bool GoogleConnector::renameFolder(const QString &oldLabel, const QString &newName,
                                   const QStringList &feeds)
{
    // Only Ending::Done gives true.
    return renameFolderEnding(oldLabel, newName, feeds) == Ending::Done;
}

GoogleConnector::Ending GoogleConnector::renameFolderEnding(const QString &oldLabel,
                                                            const QString &newName,
                                                            const QStringList &feeds)
{
    return writeEnding(Write::RenameFolder, { { oldLabel }, { newName }, feeds }).ending;
}

QString GoogleConnector::subscribeToFeed(const QString &feedAddress)
{
    return subscribeToFeedEnding(feedAddress).streamId;
}

GoogleConnector::QuickAdd GoogleConnector::subscribeToFeedEnding(const QString &feedAddress)
{
    const EndedWrite ended = writeEnding(Write::Subscribe, { { feedAddress } });
    // The reply text is used as the stream id only when the ending is Done. Otherwise the id is
    // "".
    return { ended.ending, ended.ending == Ending::Done ? ended.text : QStringLiteral("") };
}

bool GoogleConnector::unsubscribeFromFeed(const QString &feed)
{
    return write(Write::Unsubscribe, { { feed } });
}

bool GoogleConnector::disableLabel(const QString &label)
{
    return disableLabelEnding(label) == Ending::Done;
}

GoogleConnector::Ending GoogleConnector::disableLabelEnding(const QString &label)
{
    return writeEnding(Write::DisableLabel, { { label } }).ending;
}

bool GoogleConnector::markAllAsRead(const QString &streamId)
{
    // Microseconds, from whole seconds: the service compares with item times
    // in microseconds and wants nothing newer than the moment of the click.
    return markAllAsRead(streamId,
                         static_cast<quint64>(QDateTime::currentSecsSinceEpoch()) * 1000000ULL);
}

// cutOffUsec is sent as a decimal number. The one-argument form passes the current time in whole
// seconds times 1000000, so 1700000000 seconds becomes 1700000000000000.
bool GoogleConnector::markAllAsRead(const QString &streamId, quint64 cutOffUsec)
{
    if (isNil(streamId)) {
        // The token is asked for before the argument is looked at.
        getToken();
        return false;
    }
    // The stream id is rewritten by markAllAsReadStream before it is placed in the form.
    return write(
        Write::MarkAllAsRead,
        { { ReaderEscaping::markAllAsReadStream(streamId) }, { QString::number(cutOffUsec) } });
}

} // namespace tavik
