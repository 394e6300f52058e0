#include "support/oauth2/GTMOAuth2HostReachability.h"

#include <QHostInfo>

namespace tavik {

GTMOAuth2HostReachability::GTMOAuth2HostReachability(IXSCNotificationManager::RouteSource source)
    : m_source(source)
{ }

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
    // Another watcher of the program may post from another thread; resolve
    // on the watching one.
    const auto resolveLater = [this, context] {
        if (context)
            QMetaObject::invokeMethod(
                context, [this] { resolve(); }, Qt::QueuedConnection);
    };
    m_observer = NotificationCenter::defaultCenter().addObserver(
        IXSCNotificationManager::GlobalIPv4Key, {},
        [resolveLater](const Notification &) { resolveLater(); });
    // Private: were its changes posted, every other observer of the program
    // would hear each change twice while a sign-in watches.
    m_networkWatcher = std::make_unique<IXSCNotificationManager>(
        m_source, [resolveLater](const QVariantMap &) { resolveLater(); });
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
