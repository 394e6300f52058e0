/*
 * Watches default-route changes through the notification center. When one finds the network up, it
 * posts a single "fireunreadtimer" notice after the delay. An atomic flag is set when a reload is
 * scheduled and cleared after it is posted, so changes during the wait are dropped. The observer
 * lives from construction to destruction.
 */
#include "app/window/NetworkReload.h"

#include "app/window/WindowLogLevel.h"
#include "platform/MainThread.h"
#include "support/logging/DDLog.h"
#include "support/network/IXSCNotificationManager.h"

#include <QPointer>

namespace tavik {

namespace {

std::atomic<int> &ddLogLevel = WindowLogLevel::level();

} // namespace

NetworkReload::NetworkReload(QVariant poster, int delayMs, QObject *parent)
    : QObject(parent)
    , m_poster(std::move(poster))
    , m_delayMs(delayMs)
{
    m_observer = NotificationCenter::defaultCenter().addObserver(
        IXSCNotificationManager::GlobalIPv4Key, {},
        [this](const Notification &notification) { networkDidChange(notification); });
}

NetworkReload::~NetworkReload()
{
    // First: the watcher's thread may be inside the callback right now.
    NotificationCenter::defaultCenter().removeObserver(m_observer);
}

void NetworkReload::networkDidChange(const Notification &notification)
{
    if (notification.userInfo.isEmpty()) {
        DDLogInfo(QStringLiteral("\n networkstatus did change to not available \n"));
        return;
    }
    DDLogInfo(QStringLiteral("\n networkstatus did change to available \n"));
    // exchange returns the earlier value. true means a reload is already waiting, so this change
    // adds none.
    if (m_isReloadingNetwork.exchange(true))
        return;
    QPointer<NetworkReload> self(this);
    // If this object is destroyed during the delay, the guard is null and nothing runs.
    MainThread::postDelayed(m_delayMs, [self] {
        if (self)
            self->reloadAfterNetworkAction();
    });
}

void NetworkReload::reloadAfterNetworkAction()
{
    DDLogInfo(QStringLiteral("\n reloadUnreadAfterNetwork on main \n"));
    NotificationCenter::defaultCenter().postNotification(QStringLiteral("fireunreadtimer"),
                                                         m_poster);
    // Clearing the flag only after posting lets the next up-change schedule a new reload.
    m_isReloadingNetwork = false;
}

} // namespace tavik
