#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace tavik {

// Watches whether a host can be reached, for the sign-in page's network-loss
// announcement. Implementations call back on the thread that started the
// watch, with the first state they learn and again after every later check.
class GTMOAuth2Reachability
{
public:
    using ChangedCallback = std::function<void(bool reachable)>;
    using Factory = std::function<std::unique_ptr<GTMOAuth2Reachability>()>;

    virtual ~GTMOAuth2Reachability() = default;

    // False when the watch cannot be set up; the sign-in then goes without.
    virtual bool startWatching(const QString &host, ChangedCallback changed) = 0;
    // No callback after this returns.
    virtual void stopWatching() = 0;
};

} // namespace tavik
