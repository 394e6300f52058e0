#pragma once

#include "platform/Error.h"
#include "support/http/HttpRequest.h"

#include <QString>
#include <functional>

namespace tavik {

// What the fetcher needs of an object that signs its requests (the OAuth 2.0
// authentication). Requests are identified by address: the fetcher hands
// over its own request object, which stays alive and untouched until the
// handler has run or the authorisation of that request has been stopped.
class GTMFetcherAuthorizationProtocol
{
public:
    // A null error when the request is now signed.
    using AuthorizationHandler = std::function<void(const Error &error)>;

    virtual ~GTMFetcherAuthorizationProtocol() = default;

    // Signs `*request`, refreshing first when needed, and calls `handler`
    // exactly once on the thread that called this, either before returning
    // or later from that thread's event loop (the caller keeps it running).
    // After stopAuthorization() or stopAuthorizationForRequest(request) the
    // handler is never called.
    virtual void authorizeRequest(HttpRequest *request, AuthorizationHandler handler) = 0;

    // Drops every waiting request without calling back.
    virtual void stopAuthorization() = 0;
    // Drops only this request, if it waits, without calling back.
    virtual void stopAuthorizationForRequest(const HttpRequest *request) = 0;

    // This very request object waits for a signature.
    virtual bool isAuthorizingRequest(const HttpRequest *request) const = 0;
    // The request already carries an authorisation.
    virtual bool isAuthorizedRequest(const HttpRequest &request) const = 0;

    virtual QString userEmail() const = 0;
    virtual bool canAuthorize() const = 0;

    // Called on a 401: forgets the access token so that the next signing
    // fetches a fresh one. True when a refresh is possible, which makes the
    // fetcher retry once. Authorisers that cannot refresh keep the default.
    virtual bool primeForRefresh() { return false; }
};

} // namespace tavik
