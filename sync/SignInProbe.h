#pragma once

#include "platform/Error.h"
#include "support/http/HttpRequest.h"

#include <memory>

namespace tavik {

class GoogleConnector;
class GTMOAuth2Authentication;

// The sign-in probe of the full cycle, the refresh and the token timer: the
// user-info request authorised (refreshing the token when needed) and sent.
// Blocking; run off the main thread.
class SignInProbe
{
public:
    enum class Purpose {
        FullCycle, // cacheAllFeedsInBackground
        Refresh, // updateUnreadCount
        TokenCheck, // oAuthUpdate
    };
    enum class Step {
        Authorise, // the authoriser reported the error
        Send, // the authorised request failed with the error
    };
    struct Decision
    {
        bool markAuthExpired = false;
        bool goOn = true; // run the cycle or the pass
    };

    // What an error of `code` at `step` means, as a table.
    static Decision decide(Purpose purpose, Step step, qint64 code);

    // The first half: the request authorised (the token refreshed when
    // needed). No authoriser: `auth` is null. `finished` is false when the
    // thread was asked to stop first.
    struct Authorisation
    {
        std::shared_ptr<GTMOAuth2Authentication> auth;
        std::shared_ptr<HttpRequest> request;
        Error error;
        bool finished = false;
    };
    static Authorisation authorise(GoogleConnector &connector);
    // The second half: the error handled, or the request sent; answers
    // whether the work behind the probe is to run.
    static bool complete(GoogleConnector &connector, Purpose purpose,
                         const Authorisation &authorisation);

    // Runs the probe and carries out the decision; answers whether the work
    // behind it is to run. Without an authoriser: true, nothing is sent.
    static bool run(GoogleConnector &connector, Purpose purpose);

    static constexpr double TimeoutSeconds = 10.0;
};

} // namespace tavik
