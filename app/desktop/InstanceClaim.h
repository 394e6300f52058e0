#pragma once

#include "app/desktop/DBusInterface.h"

#include <QString>

namespace tavik {

// How a starting process meets an instance that may already run: two
// windows on one store would write the same database and defaults, so a
// process that can neither hold the bus name nor hand its request over does
// not start.
class InstanceClaim
{
public:
    InstanceClaim() = delete;

    enum class Outcome {
        // This process holds the name, or there is no session bus at all (no
        // other instance can be found: it starts as it always did).
        Run,
        // The running instance took the request.
        HandedOver,
        // The running instance answered that it cannot take the request now.
        Busy,
        // Another process holds the name but did not answer.
        NotAnswering,
    };

    // A relaunched process waits up to `nameWaitMs` for the name to be freed
    // by the process it replaces, instead of handing its request over.
    static Outcome claimOrHandOver(DBusInterface &scripting, const QDBusConnection &bus,
                                   const DBusInterface::Request &request, int nameWaitMs = 0);
    static constexpr int RelaunchNameWaitMs = 15000;

    // The line for stderr and the alert: empty for Run and HandedOver.
    static QString failureText(Outcome outcome);
    // Said on stderr while a relaunched process waits for the name.
    static QString waitingText();
};

} // namespace tavik
