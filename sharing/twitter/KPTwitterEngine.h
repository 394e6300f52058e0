#pragma once

#include "sharing/twitter/KPTwitterRestCalls.h"
#include "sharing/twitter/KPTwitterTypes.h"
#include "support/http/HttpRequest.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <map>
#include <memory>

namespace tavik {

class KPTwitterEngineDelegate;
class KPTwitterHTTPURLConnection;
class Error;

// An asynchronous client of the microblog's version-1 REST API with XML
// replies. Requests begin and report on the main thread; the delegate (not
// owned) hears of each by its identifier.
class KPTwitterEngine
{
public:
    explicit KPTwitterEngine(KPTwitterEngineDelegate *delegate);
    // Cancels every live connection; none reports.
    virtual ~KPTwitterEngine();
    KPTwitterEngine(const KPTwitterEngine &) = delete;
    KPTwitterEngine &operator=(const KPTwitterEngine &) = delete;

    static QString version() { return QStringLiteral("1.0.8"); }
    // Every request gives up after this many seconds.
    static constexpr double RequestTimeout = 25.0;

    void setUsername(const QString &username, const QString &password);
    const QString &username() const { return m_username; }
    const QString &password() const { return m_password; }
    void setClientName(const QString &name, const QString &version, const QString &url,
                       const QString &token);
    const QString &clientName() const { return m_clientName; }
    const QString &clientVersion() const { return m_clientVersion; }
    const QString &clientURL() const { return m_clientURL; }
    const QString &clientSourceToken() const { return m_clientSourceToken; }
    // Host[:port] and path prefix; null or empty restores the default, the
    // "twitterApi" endpoint's host followed by "/1".
    void setAPIDomain(const QString &domain);
    const QString &APIDomain() const { return m_APIDomain; }
    // Plain http is accepted only for a loopback API domain; false when the
    // change was refused.
    bool setUsesSecureConnection(bool secure);
    bool usesSecureConnection() const { return m_secureConnection; }

    int numberOfConnections() const { return int(m_connections.size()); }
    QStringList connectionIdentifiers() const;
    void closeConnection(const QString &identifier);
    void closeAllConnections();

    // The status update: null for a null text; a text of 141 units or more
    // is cut to 140, never through a surrogate pair. The identifier, or null.
    QString sendUpdate(const QString &text, qint64 inReplyTo = 0);
    // Any other call of the table; `pathArgument` fills "%1" (null: the
    // call's form without it, where it has one).
    // The calls of the table that cut their text: a direct message like a
    // status (141 units or more to 140), a location of 32 or more to 31.
    QString sendDirectMessage(const QString &text, const QString &user);
    QString setLocation(const QString &location);
    QString sendRestCall(KPTwitterRestCalls::Call call, const QString &pathArgument,
                         const KPTwitterParameters &parameters);
    QString getImageAtURL(const QUrl &url);

    // `base`, then the pairs in order, "?" before the first when prefixed,
    // "&" between; values percent-escaped in UTF-8, ";/?:@&=$+{}<>," too.
    static QString _queryStringWithBase(const QString &base, const KPTwitterParameters &parameters,
                                        bool prefixed);

protected:
    // Builds and starts one request; the identifier, or null when no request
    // could be made. The OAuth engine replaces it.
    virtual QString _sendRequestWithMethod(const QByteArray &method, const QString &path,
                                           const KPTwitterParameters &queryParameters,
                                           const QString &body, qint32 requestType,
                                           qint32 responseType);

    // "https" or "http", the API domain and the path.
    QUrl requestURL(const QString &path) const;
    // No cache, no cookies, the deadline and the three client headers.
    HttpRequest baseRequest(const QUrl &url, const QByteArray &method) const;
    // The body of a POST: the given one, then the source token after "&" (or
    // "?" without a body), as the service has always taken it.
    QByteArray postBody(const QString &body) const;
    // Starts the connection and keeps it; its identifier.
    QString openConnection(const HttpRequest &request, qint32 requestType, qint32 responseType);

    KPTwitterEngineDelegate *delegate() const { return m_delegate; }

private:
    void connectionFinished(const QString &identifier, int statusCode, const QByteArray &data,
                            const Error &error);
    void parsingSucceeded(const QString &identifier, qint32 responseType,
                          const QVariantList &objects);
    std::unique_ptr<KPTwitterHTTPURLConnection> takeConnection(const QString &identifier);

    KPTwitterEngineDelegate *m_delegate;
    std::map<QString, std::unique_ptr<KPTwitterHTTPURLConnection>> m_connections;
    QString m_username;
    QString m_password;
    QString m_clientName = QStringLiteral("KPTwitterEngine");
    QString m_clientVersion = QStringLiteral("1.0");
    QString m_clientURL;
    QString m_clientSourceToken = QStringLiteral("kptwitterengine");
    QString m_APIDomain;
    bool m_secureConnection = true;
    std::shared_ptr<bool> m_alive;
};

} // namespace tavik
