#pragma once

#include "platform/NotificationCenter.h"

#include <QObject>
#include <QVariant>
#include <atomic>

namespace tavik {

// Refreshes once the network is back: a burst of route changes brings one
// refresh, `delayMs` after the first change that found the network up.
class NetworkReload : public QObject
{
    Q_OBJECT

public:
    static constexpr int DefaultDelayMs = 30000;

    // `poster` is the object the refresh request carries.
    explicit NetworkReload(QVariant poster, int delayMs = DefaultDelayMs,
                           QObject *parent = nullptr);
    ~NetworkReload() override;

    // Any thread: a change of the default route; user info means it is up.
    void networkDidChange(const Notification &notification);
    bool isReloadingNetwork() const { return m_isReloadingNetwork.load(); }

private:
    void reloadAfterNetworkAction();

    QVariant m_poster;
    int m_delayMs;
    std::atomic<bool> m_isReloadingNetwork { false };
    NotificationCenter::ObserverToken m_observer;
};

} // namespace tavik
