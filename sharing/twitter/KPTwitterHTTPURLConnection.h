#pragma once

#include "platform/Error.h"
#include "support/http/HttpRequest.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <functional>

namespace tavik {

class GTMHTTPFetcher;

// One request of the Twitter engine, on a GTMHTTPFetcher: begun on the
// calling thread (the main thread) at creation and called back there once.
// Retries are off and no cookie is sent or kept.
class KPTwitterHTTPURLConnection
{
public:
    struct Outcome
    {
        // 0 when no reply arrived; `error` then says why.
        int statusCode = 0;
        QByteArray data;
        Error error;
    };
    // Called with the identifier; may come before the constructor returns
    // when the fetch cannot begin.
    using Finished = std::function<void(const QString &identifier, const Outcome &)>;

    KPTwitterHTTPURLConnection(const HttpRequest &request, qint32 requestType, qint32 responseType,
                               Finished finished);
    // Stops the fetch without a callback.
    ~KPTwitterHTTPURLConnection();
    KPTwitterHTTPURLConnection(const KPTwitterHTTPURLConnection &) = delete;
    KPTwitterHTTPURLConnection &operator=(const KPTwitterHTTPURLConnection &) = delete;

    const QString &identifier() const { return m_identifier; }
    qint32 requestType() const { return m_requestType; }
    qint32 responseType() const { return m_responseType; }
    const QUrl &URL() const { return m_URL; }
    // The request type's label and " (<identifier>)".
    QString description() const;

    // Stops the fetch; no callback follows.
    void cancel();

private:
    QByteArray m_data;
    const qint32 m_requestType;
    const qint32 m_responseType;
    const QString m_identifier;
    const QUrl m_URL;
    GTMHTTPFetcher *m_fetcher = nullptr;
};

} // namespace tavik
