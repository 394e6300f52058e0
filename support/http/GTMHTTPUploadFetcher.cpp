/*
 * Drives a resumable upload through a chain of GTMHTTPFetcher objects, one at a time.
 * beginFetchWithCompletionHandler sends the announcing request, and initialRequestFinished takes
 * the upload URL from its Location. uploadNextChunk then PUTs one slice of the data per fetcher,
 * and chunkFinished reads the server's Range from each 308 to choose the next offset.
 * m_currentOffset and m_chunksWithoutProgress carry progress between chunks, and finish hands the
 * result to the caller's handler at most once.
 */
#include "support/http/GTMHTTPUploadFetcher.h"

#include "support/http/GTMHTTPFetcherErrors.h"

namespace tavik {

GTMHTTPUploadFetcher::GTMHTTPUploadFetcher(HttpRequest request, QByteArray uploadData,
                                           QByteArray uploadMIMEType, qint64 chunkSize,
                                           QObject *parent)
    : QObject(parent)
    , m_request(std::move(request))
    , m_uploadData(std::move(uploadData))
    , m_uploadMIMEType(std::move(uploadMIMEType))
    , m_chunkSize(std::max<qint64>(1, chunkSize))
{ }

GTMHTTPUploadFetcher::~GTMHTTPUploadFetcher()
{
    // Clears the caller's handler and stops the chunk under way before the child fetchers go with
    // this object.
    stopFetching();
}

GTMHTTPFetcher *GTMHTTPUploadFetcher::makeFetcher(HttpRequest request)
{
    // The previous fetcher is deleted later, not now, because this runs from inside that fetcher's
    // completion callback.
    if (m_chunkFetcher)
        m_chunkFetcher->deleteLater();
    // Parented to this object. The QPointer becomes null if the fetcher is deleted elsewhere,
    // which statusCode and isFetching rely on.
    m_chunkFetcher = new GTMHTTPFetcher(std::move(request), this);
    m_chunkFetcher->setAuthorizer(m_authorizer);
    return m_chunkFetcher;
}

bool GTMHTTPUploadFetcher::beginFetchWithCompletionHandler(
    GTMHTTPFetcher::CompletionHandler handler)
{
    m_completion = std::move(handler);
    // Reset so that the same object can begin again from the start.
    m_currentOffset = 0;
    m_chunksWithoutProgress = 0;
    HttpRequest first = m_request;
    // Only the announcing request carries the total size and type. Its own body is whatever
    // m_request holds.
    first.headers.set("X-Upload-Content-Length", QByteArray::number(m_uploadData.size()));
    first.headers.set("X-Upload-Content-Type", m_uploadMIMEType);
    GTMHTTPFetcher *fetcher = makeFetcher(std::move(first));
    return fetcher->beginFetchWithCompletionHandler(
        [this](const QByteArray &data, const Error &error) {
            initialRequestFinished(data, error);
        });
}

void GTMHTTPUploadFetcher::initialRequestFinished(const QByteArray &data, const Error &error)
{
    if (!error.isNull()) {
        finish(data, error);
        return;
    }
    const QByteArray location = m_chunkFetcher->responseHeaders().value("Location");
    if (location.isEmpty()) {
        // A success without Location leaves nowhere to upload to, and ends as a 501 status error
        // carrying the reply's data.
        finish(data, GTMHTTPFetcherErrors::statusError(501, data));
        return;
    }
    // A relative Location is resolved against the announcing request's URL.
    m_locationURL = m_request.url.resolved(QUrl::fromEncoded(location));
    if (m_locationChangeBlock)
        m_locationChangeBlock(m_locationURL);
    uploadNextChunk();
}

void GTMHTTPUploadFetcher::uploadNextChunk()
{
    const qint64 total = m_uploadData.size();
    const qint64 remaining = std::max<qint64>(0, total - m_currentOffset);
    // Example: chunk size 1,000,000 with 1,002,000 bytes left is below 1,002,500, so all of it
    // goes in one chunk. With 1,003,000 left, 1,000,000 go now and 3,000 next time. Nothing left
    // gives an empty chunk.
    const qint64 length = remaining < m_chunkSize + ChunkSlack ? remaining : m_chunkSize;

    HttpRequest chunk;
    chunk.url = m_locationURL;
    chunk.method = QByteArrayLiteral("PUT");
    // The upload protocol's 308 means "resume incomplete", not a redirect;
    // its Location, if any, must not carry the chunk to another place.
    chunk.followRedirects = false;
    chunk.timeoutInterval = m_request.timeoutInterval;
    chunk.body = m_uploadData.mid(m_currentOffset, length);
    const QString range = length > 0 ? QStringLiteral("bytes %1-%2/%3")
                                           .arg(m_currentOffset)
                                           .arg(m_currentOffset + length - 1)
                                           .arg(total)
                                     : QStringLiteral("bytes */%1").arg(total);
    chunk.headers.set("Content-Range", range.toLatin1());
    chunk.headers.set("Content-Length", QByteArray::number(length));
    chunk.headers.set("Content-Type", m_uploadMIMEType);
    // Of the caller's fields only User-Agent carries over. Other headers of m_request are not
    // copied to chunks.
    if (const QByteArray agent = m_request.headers.value("User-Agent"); !agent.isEmpty())
        chunk.headers.set("User-Agent", agent);

    GTMHTTPFetcher *fetcher = makeFetcher(std::move(chunk));
    // A begin that fails calls back before it returns; that answer ends the
    // upload below, not through chunkFinished().
    auto beginning = std::make_shared<bool>(true);
    const bool began = fetcher->beginFetchWithCompletionHandler(
        [this, beginning](const QByteArray &data, const Error &error) {
            if (!*beginning)
                chunkFinished(data, error);
        });
    *beginning = false;
    // The flag is cleared only after the begin returns, so a failure reported during the begin
    // never reached chunkFinished and ends the upload here.
    if (!began)
        finish({}, GTMHTTPFetcherErrors::fetcherError(GTMHTTPFetcherErrors::ChunkUploadFailed));
}

void GTMHTTPUploadFetcher::chunkFinished(const QByteArray &data, const Error &error)
{
    // Only a 308 status continues. Any other error, or a success, ends the upload with that
    // result.
    const bool incomplete
        = error.domain() == GTMHTTPFetcherErrors::StatusDomain && error.code() == 308;
    if (!incomplete) {
        finish(data, error);
        return;
    }
    // "bytes=0-<last>": the server holds everything up to <last>.
    const QByteArray range = m_chunkFetcher->responseHeaders().value("Range");
    const qsizetype dash = range.lastIndexOf('-');
    bool ok = false;
    // Example: "bytes=0-524287" gives last 524287 and next 524288. A missing or unreadable Range
    // restarts the upload at offset 0.
    const qint64 last = dash >= 0 ? range.mid(dash + 1).trimmed().toLongLong(&ok) : -1;
    const qint64 next = ok ? last + 1 : 0;
    // A server that keeps answering 308 without taking any more of the data
    // would otherwise be sent the same chunk for ever.
    m_chunksWithoutProgress = next > m_currentOffset ? 0 : m_chunksWithoutProgress + 1;
    if (m_chunksWithoutProgress > MaxChunksWithoutProgress) {
        finish(data, error);
        return;
    }
    m_currentOffset = next;
    uploadNextChunk();
}

void GTMHTTPUploadFetcher::finish(const QByteArray &data, const Error &error)
{
    // Moved out before the call, so a handler that begins a new upload installs its own handler,
    // and a second finish finds none to run.
    GTMHTTPFetcher::CompletionHandler completion = std::move(m_completion);
    m_completion = nullptr;
    if (completion)
        completion(data, error);
}

void GTMHTTPUploadFetcher::stopFetching()
{
    // Cleared so that nothing further from this upload reaches the caller's handler.
    m_completion = nullptr;
    if (m_chunkFetcher)
        m_chunkFetcher->stopFetching();
}

bool GTMHTTPUploadFetcher::isFetching() const
{
    return m_chunkFetcher && m_chunkFetcher->isFetching();
}

void GTMHTTPUploadFetcher::setAuthorizer(
    std::shared_ptr<GTMFetcherAuthorizationProtocol> authorizer)
{
    m_authorizer = std::move(authorizer);
}

void GTMHTTPUploadFetcher::setLocationChangeBlock(std::function<void(const QUrl &)> block)
{
    m_locationChangeBlock = std::move(block);
}

int GTMHTTPUploadFetcher::statusCode() const
{
    // Returns 0 before any fetcher exists, or once the last one has been deleted.
    return m_chunkFetcher ? m_chunkFetcher->statusCode() : 0;
}

} // namespace tavik
