/*
 * Runs one signed fetch at a time. fetchDataWithRequest stops any earlier fetch, signs the request
 * and starts a GTMHTTPFetcher; the fetcher's completion posts the result back through the event
 * loop. stop() and the destructor replace the alive token, so a result from an older fetch finds
 * its weak pointer expired and is dropped.
 */
#include "sharing/oauth/OADataFetcher.h"

#include "support/http/GTMHTTPFetcher.h"

#include <QTimer>

namespace tavik {

OADataFetcher::OADataFetcher()
    : m_alive(std::make_shared<bool>(true))
{ }

OADataFetcher::~OADataFetcher()
{
    stop();
}

void OADataFetcher::stop()
{
    // A result already on its way belongs to the fetch being stopped.
    m_alive = std::make_shared<bool>(true);
    if (!m_fetcher)
        return;
    m_fetcher->stopFetching();
    m_fetcher->deleteLater();
    m_fetcher = nullptr;
}

void OADataFetcher::fetchDataWithRequest(OAMutableURLRequest request, DidFinish didFinish,
                                         DidFail didFail)
{
    stop();
    request.prepare();
    HttpRequest prepared = request.request();
    // Cookies are turned off and auth challenges come back as a status, so a 401 reaches didFinish
    // with its status code.
    prepared.handleCookies = false;
    prepared.authChallenge = AuthChallengeHandling::ReturnStatus;
    m_fetcher = new GTMHTTPFetcher(prepared);
    m_fetcher->setCookieStorageMethod(GTMHTTPFetcher::NoCookieStorage);
    m_fetcher->setRetryEnabled(false);
    GTMHTTPFetcher *fetcher = m_fetcher;
    std::weak_ptr<bool> alive = m_alive;
    fetcher->beginFetchWithCompletionHandler(
        [fetcher, prepared, alive, didFinish = std::move(didFinish),
         didFail = std::move(didFail)](const QByteArray &data, const Error &error) {
            OAServiceTicket ticket;
            ticket.request = prepared;
            ticket.statusCode = fetcher->statusCode();
            // Example: 201 succeeds; 404 and 500 do not succeed but still go to didFinish; a
            // status of 0 means no reply came and goes to didFail.
            ticket.didSucceed = ticket.statusCode > 0 && ticket.statusCode < 400;
            const QByteArray body
                = ticket.statusCode > 0 && data.isEmpty() ? fetcher->downloadedData() : data;
            // From the event loop, so that the receiver may drop this
            // fetcher while handling the result.
            QTimer::singleShot(0, [alive, ticket, body, error, didFinish, didFail] {
                // Checked at delivery, so a stop() between the reply and this turn of the event
                // loop still suppresses the callback.
                if (!alive.lock())
                    return;
                if (ticket.statusCode > 0) {
                    if (didFinish)
                        didFinish(ticket, body);
                } else if (didFail) {
                    didFail(ticket, error);
                }
            });
        });
}

} // namespace tavik
