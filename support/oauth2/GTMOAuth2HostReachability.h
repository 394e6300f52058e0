#pragma once

#include "platform/NotificationCenter.h"
#include "support/oauth2/GTMOAuth2Reachability.h"

#include <QObject>
#include <QPointer>

namespace tavik {

// Reachability by host name: the host is reachable while its name resolves
// to at least one address. The name is resolved when the watch starts and
// again whenever the network watcher announces a change of the default
// route ("State:/Network/Global/IPv4"), so that a lost or regained network
// shows without polling.
class GTMOAuth2HostReachability : public GTMOAuth2Reachability
{
public:
    GTMOAuth2HostReachability() = default;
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
};

} // namespace tavik
