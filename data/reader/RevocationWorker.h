#pragma once

#include <memory>

namespace tavik {

class GTMOAuth2Authentication;

// Revokes an account's grant at the provider without making the caller wait.
// The provider's answer arrives through the event loop of the thread that
// asked, and the client's callers are often workers without one: the
// revocation runs on a worker of its own that serves its fetch until the
// provider has answered or the revocation's time limit has passed.
class RevocationWorker
{
public:
    RevocationWorker() = delete;

    // The outcome is not reported; the authentication's tokens are
    // forgotten once the provider has answered or the wait has run out.
    static void
    revokeTokenForGoogleAuthentication(const std::shared_ptr<GTMOAuth2Authentication> &auth);
};

} // namespace tavik
