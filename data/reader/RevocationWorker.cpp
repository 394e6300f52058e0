#include "data/reader/RevocationWorker.h"

#include "platform/ThreadRegistry.h"
#include "support/oauth2/GTMOAuth2Authentication.h"
#include "support/oauth2/GTMOAuth2Revocation.h"

namespace tavik {

void RevocationWorker::revokeTokenForGoogleAuthentication(
    const std::shared_ptr<GTMOAuth2Authentication> &auth)
{
    if (!auth)
        return;
    if (!ThreadRegistry::instance().startWorker(QStringLiteral("revoke token"), [auth] {
            GTMOAuth2Revocation::revokeTokenForGoogleAuthenticationAndWait(auth);
        }))
        auth->reset(); // quitting: nothing is sent, but the tokens are forgotten all the same
}

} // namespace tavik
