#pragma once

#include "support/http/GTMHTTPFetcher.h"

#include <QObject>
#include <QPointer>
#include <functional>

namespace tavik {

// A resumable upload: the first request announces the upload and receives
// the upload URL in "Location"; the data then goes there in "PUT" chunks,
// each answered with 308 and the "Range" received so far, until the server
// answers the last one. One callback for the whole upload.
class GTMHTTPUploadFetcher : public QObject
{
    Q_OBJECT

public:
    // Leaves a chunk larger only to spare a tiny last one.
    static constexpr qint64 ChunkSlack = 2500;
    // After this many chunks in a row answered with 308 and no advance of
    // the server's "Range", the upload ends with that 308 as its error.
    static constexpr int MaxChunksWithoutProgress = 3;

    GTMHTTPUploadFetcher(HttpRequest request, QByteArray uploadData, QByteArray uploadMIMEType,
                         qint64 chunkSize, QObject *parent = nullptr);
    ~GTMHTTPUploadFetcher() override;

    bool beginFetchWithCompletionHandler(GTMHTTPFetcher::CompletionHandler handler);
    void stopFetching();
    bool isFetching() const;

    void setAuthorizer(std::shared_ptr<GTMFetcherAuthorizationProtocol> authorizer);
    void setLocationChangeBlock(std::function<void(const QUrl &)> block);

    QUrl locationURL() const { return m_locationURL; }
    qint64 currentOffset() const { return m_currentOffset; }
    // The fetcher of the chunk under way, or of the last one.
    GTMHTTPFetcher *chunkFetcher() const { return m_chunkFetcher; }
    int statusCode() const;

private:
    GTMHTTPFetcher *makeFetcher(HttpRequest request);
    void initialRequestFinished(const QByteArray &data, const Error &error);
    void uploadNextChunk();
    void chunkFinished(const QByteArray &data, const Error &error);
    void finish(const QByteArray &data, const Error &error);

    HttpRequest m_request;
    QByteArray m_uploadData;
    QByteArray m_uploadMIMEType;
    qint64 m_chunkSize;
    qint64 m_currentOffset = 0;
    int m_chunksWithoutProgress = 0;
    QUrl m_locationURL;
    std::shared_ptr<GTMFetcherAuthorizationProtocol> m_authorizer;
    QPointer<GTMHTTPFetcher> m_chunkFetcher;
    GTMHTTPFetcher::CompletionHandler m_completion;
    std::function<void(const QUrl &)> m_locationChangeBlock;
};

} // namespace tavik
