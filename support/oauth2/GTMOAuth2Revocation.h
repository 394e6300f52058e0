#pragma once

#include <memory>

namespace tavik {

class GTMOAuth2Authentication;

// Ending an account's grant at the provider when the user signs out.
class GTMOAuth2Revocation
{
public:
    GTMOAuth2Revocation() = delete;

    // Asks the provider to revoke the grant without waiting for its answer
    // (the fetch keeps itself alive until then, on this thread's event loop),
    // then forgets the authentication's tokens, so that a second revocation
    // sends nothing. The provider's answer changes nothing: the account is
    // forgotten here either way.
    static void
    revokeTokenForGoogleAuthentication(const std::shared_ptr<GTMOAuth2Authentication> &auth);
};

} // namespace tavik
