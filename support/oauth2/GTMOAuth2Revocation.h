#pragma once

#include <memory>

namespace tavik {

class GTMOAuth2Authentication;

// Ending an account's grant at the provider when the user signs out.
class GTMOAuth2Revocation
{
public:
    GTMOAuth2Revocation() = delete;

    // The longest revokeTokenForGoogleAuthenticationAndWait() waits.
    static constexpr double DefaultWaitSeconds = 10.0;

    // Asks the provider to revoke the grant without waiting for its answer
    // (the fetch keeps itself alive until then, on this thread's event loop,
    // which must run), then forgets the authentication's tokens, so that a
    // second revocation sends nothing. The provider's answer changes
    // nothing: the account is forgotten here either way.
    static void
    revokeTokenForGoogleAuthentication(const std::shared_ptr<GTMOAuth2Authentication> &auth);

    // The same for a thread whose event loop does not run (a worker): runs a
    // local event loop on the calling thread until the provider has answered
    // or `timeoutSeconds` have passed. True when the provider accepted the
    // revocation; false also when nothing was sent. The tokens are forgotten
    // in every case.
    static bool
    revokeTokenForGoogleAuthenticationAndWait(const std::shared_ptr<GTMOAuth2Authentication> &auth,
                                              double timeoutSeconds = DefaultWaitSeconds);
};

} // namespace tavik
