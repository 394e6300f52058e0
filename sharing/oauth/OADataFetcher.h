#pragma once

#include "platform/Error.h"
#include "sharing/oauth/OAMutableURLRequest.h"

#include <QByteArray>
#include <functional>
#include <memory>

namespace tavik {

class GTMHTTPFetcher;

// What a finished fetch reports besides its data.
struct OAServiceTicket
{
    HttpRequest request;
    int statusCode = 0;
    // A reply below 400.
    bool didSucceed = false;
};

// Signs a request and fetches it asynchronously: begun on the calling thread
// and called back there, from its event loop, once. `didFinish` for any
// reply (the ticket says whether it succeeded), `didFail` only when no reply
// came. Destroying the fetcher stops it without a callback.
class OADataFetcher
{
public:
    using DidFinish = std::function<void(const OAServiceTicket &, const QByteArray &data)>;
    using DidFail = std::function<void(const OAServiceTicket &, const Error &)>;

    OADataFetcher();
    ~OADataFetcher();
    OADataFetcher(const OADataFetcher &) = delete;
    OADataFetcher &operator=(const OADataFetcher &) = delete;

    void fetchDataWithRequest(OAMutableURLRequest request, DidFinish didFinish, DidFail didFail);
    void stop();

private:
    GTMHTTPFetcher *m_fetcher = nullptr;
    std::shared_ptr<bool> m_alive;
};

} // namespace tavik
