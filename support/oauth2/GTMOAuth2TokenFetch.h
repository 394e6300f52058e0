#pragma once

#include "platform/Error.h"
#include "support/oauth2/GTMOAuth2Authentication.h"

#include <QByteArray>
#include <QObject>
#include <memory>

namespace tavik {

class GTMHTTPFetcher;

// The token request of an authentication: the POST to its token URL and
// the reading of the reply into its parameters.
class GTMOAuth2TokenFetch
{
public:
    GTMOAuth2TokenFetch() = delete;

    // See GTMOAuth2Authentication::beginTokenFetchWithDelegate.
    static std::shared_ptr<GTMHTTPFetcher>
    begin(const std::shared_ptr<GTMOAuth2Authentication> &auth, QObject *delegate,
          GTMOAuth2Authentication::TokenFetchFinished didFinish);

    // The error of a failed token request with the provider's JSON error
    // reply added under "json"; unchanged when the reply is not a JSON object.
    static Error errorWithProviderReply(const Error &error, const QByteArray &contentType,
                                        const QByteArray &body);
};

} // namespace tavik
