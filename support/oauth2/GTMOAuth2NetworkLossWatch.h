#pragma once

#include "support/oauth2/GTMOAuth2Reachability.h"

#include <QString>
#include <functional>
#include <memory>

class QTimer;

namespace tavik {

// Watches a host while the sign-in page is shown and reports a loss of the
// network only once it has lasted `timeoutSeconds` (a short drop while the
// page loads is nobody's concern), and the return after a reported loss.
// Runs on the thread that starts it.
class GTMOAuth2NetworkLossWatch
{
public:
    // true: the network is lost; false: it is back.
    using Announce = std::function<void(bool lost)>;

    GTMOAuth2NetworkLossWatch();
    ~GTMOAuth2NetworkLossWatch();
    GTMOAuth2NetworkLossWatch(const GTMOAuth2NetworkLossWatch &) = delete;
    GTMOAuth2NetworkLossWatch &operator=(const GTMOAuth2NetworkLossWatch &) = delete;

    // Does nothing while watching, or when the reachability cannot be set up.
    void start(const QString &host, double timeoutSeconds,
               const GTMOAuth2Reachability::Factory &factory, Announce announce);
    // Also drops a loss that has not been reported yet.
    void stop();
    bool isWatching() const { return m_reachability != nullptr; }

private:
    void reachabilityChanged(bool reachable);

    std::unique_ptr<GTMOAuth2Reachability> m_reachability;
    std::unique_ptr<QTimer> m_lossTimer;
    double m_timeoutSeconds = 0;
    Announce m_announce;
    bool m_hasNotifiedLoss = false;
};

} // namespace tavik
