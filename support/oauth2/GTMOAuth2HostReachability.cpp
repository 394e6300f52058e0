#include "support/oauth2/GTMOAuth2HostReachability.h"

#include "support/network/IXSCNotificationManager.h"

#include <QHostInfo>

namespace tavik {

GTMOAuth2HostReachability::GTMOAuth2HostReachability() = default;

GTMOAuth2HostReachability::~GTMOAuth2HostReachability()
{
    stopWatching();
}

bool GTMOAuth2HostReachability::startWatching(const QString &host, ChangedCallback changed)
{
    stopWatching();
    if (host.isEmpty() || !changed)
        return false;
    m_host = host;
    m_changed = std::move(changed);
    m_context = new QObject;
    const QPointer<QObject> context = m_context;
    m_observer = NotificationCenter::defaultCenter().addObserver(
        IXSCNotificationManager::GlobalIPv4Key, {}, [this, context](const Notification &) {
            // The watcher may post from another thread; resolve on ours.
            if (context)
                QMetaObject::invokeMethod(
                    context, [this] { resolve(); }, Qt::QueuedConnection);
        });
    m_networkWatcher = std::make_unique<IXSCNotificationManager>();
    resolve();
    return true;
}

void GTMOAuth2HostReachability::stopWatching()
{
    if (m_observer != 0) {
        NotificationCenter::defaultCenter().removeObserver(m_observer);
        m_observer = 0;
    }
    m_networkWatcher.reset();
    delete m_context;
    m_changed = nullptr;
}

void GTMOAuth2HostReachability::resolve()
{
    if (!m_context)
        return;
    QHostInfo::lookupHost(m_host, m_context, [this](const QHostInfo &info) {
        if (m_changed)
            m_changed(info.error() == QHostInfo::NoError && !info.addresses().isEmpty());
    });
}

} // namespace tavik
