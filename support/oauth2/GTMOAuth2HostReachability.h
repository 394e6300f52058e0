#pragma once

#include "platform/NotificationCenter.h"
#include "support/network/IXSCNotificationManager.h"
#include "support/oauth2/GTMOAuth2Reachability.h"

#include <QObject>
#include <QPointer>
#include <memory>

namespace tavik {

// Reachability by host name: the host is reachable while its name resolves
// to at least one address. The name is resolved when the watch starts and
// again whenever the network watcher announces a change of the default
// route ("State:/Network/Global/IPv4"), so that a lost or regained network
// shows without polling. The watch runs a private network watcher of its
// own for as long as it watches, so it needs nobody else to have one; that
// watcher posts nothing, so the program's other observers hear of each
// change once. A change that another watcher of the program announces
// counts as well.
class GTMOAuth2HostReachability : public GTMOAuth2Reachability
{
public:
    // Tests pass RouteSource::Fed and feed the watcher themselves.
    explicit GTMOAuth2HostReachability(IXSCNotificationManager::RouteSource source
                                       = IXSCNotificationManager::RouteSource::Kernel);
    ~GTMOAuth2HostReachability() override;

    bool startWatching(const QString &host, ChangedCallback changed) override;
    void stopWatching() override;

    // The private watcher while watching, else null (tests feed it).
    IXSCNotificationManager *networkWatcher() const { return m_networkWatcher.get(); }

private:
    void resolve();

    IXSCNotificationManager::RouteSource m_source;
    QString m_host;
    ChangedCallback m_changed;
    // Lives on the watching thread; lookups and notification hops answer
    // through it, and its deletion drops the answers still on their way.
    QPointer<QObject> m_context;
    NotificationCenter::ObserverToken m_observer = 0;
    std::unique_ptr<IXSCNotificationManager> m_networkWatcher;
};

} // namespace tavik
