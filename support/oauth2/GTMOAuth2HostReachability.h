#pragma once

#include "platform/NotificationCenter.h"
#include "support/oauth2/GTMOAuth2Reachability.h"

#include <QObject>
#include <QPointer>
#include <memory>

namespace tavik {

class IXSCNotificationManager;

// Reachability by host name: the host is reachable while its name resolves
// to at least one address. The name is resolved when the watch starts and
// again whenever the network watcher announces a change of the default
// route ("State:/Network/Global/IPv4"), so that a lost or regained network
// shows without polling. The watch runs a network watcher of its own for as
// long as it watches, so it needs nobody else to have one; a change that
// another watcher of the program announces counts as well.
class GTMOAuth2HostReachability : public GTMOAuth2Reachability
{
public:
    GTMOAuth2HostReachability();
    ~GTMOAuth2HostReachability() override;

    bool startWatching(const QString &host, ChangedCallback changed) override;
    void stopWatching() override;

private:
    void resolve();

    QString m_host;
    ChangedCallback m_changed;
    // Lives on the watching thread; lookups and notification hops answer
    // through it, and its deletion drops the answers still on their way.
    QPointer<QObject> m_context;
    NotificationCenter::ObserverToken m_observer = 0;
    std::unique_ptr<IXSCNotificationManager> m_networkWatcher;
};

} // namespace tavik
