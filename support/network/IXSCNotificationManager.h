#pragma once

#include "support/network/DefaultRouteTable.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

namespace tavik {

class KernelRouteWatcher;

// Turns changes of the system's network configuration into notifications of
// the process-wide NotificationCenter. The one key it can supply is
// "State:/Network/Global/IPv4", taken from the kernel's default IPv4 route:
// user info {"PrimaryInterface", "Router"} while there is one (no "Router" for
// a route without a gateway), empty when it goes away. Notifications are
// posted on the thread that created the manager, through that thread's event
// loop, with the manager as object. Destroy it on that thread.
class IXSCNotificationManager : public QObject
{
    Q_OBJECT

public:
    static const QString GlobalIPv4Key; // "State:/Network/Global/IPv4"
    static const QString PrimaryInterfaceKey; // "PrimaryInterface"
    static const QString RouterKey; // "Router"

    // Watches the kernel's routing table and observes every key (".*"). When
    // the routing socket cannot be opened the manager stays silent.
    explicit IXSCNotificationManager(QObject *parent = nullptr);

    // Where route changes come from: the kernel, or only feedRouteChanges().
    enum class RouteSource { Kernel, Fed };
    explicit IXSCNotificationManager(RouteSource source, QObject *parent = nullptr);

    // A private watcher: each change goes to `stateChanged` (with the user
    // info a notification would carry, on the manager's thread) and nothing
    // is posted, so that the program's other observers do not hear of one
    // change once per watcher.
    using StateChanged = std::function<void(const QVariantMap &userInfo)>;
    IXSCNotificationManager(RouteSource source, StateChanged stateChanged,
                            QObject *parent = nullptr);

    ~IXSCNotificationManager() override;

    // Replaces the observed exact keys and key patterns. Exact keys the
    // manager cannot supply, and patterns the regex engine refuses, are
    // logged and otherwise ignored.
    void setObservedKeys(const QStringList &keys, const QStringList &regExes);

    // The exact keys among `keys` that no change of this manager can report.
    static QStringList keysThatCannotBeObserved(const QStringList &keys);

    // The user info posted for a state; empty when there is no default route.
    static QVariantMap userInfoForState(const std::optional<GlobalIPv4State> &state);

    bool isObservingGlobalIPv4() const { return m_observesGlobalIPv4; }

    // Hands route changes to the manager as if the kernel had announced them.
    // Callable from any thread; they are applied on the manager's thread, by
    // its event loop, like the socket's own.
    void feedRouteChanges(const QList<RouteChange> &changes);

private:
    void routeChanged(const RouteChange &change);
    void tableDumped(const DefaultRouteTable &table);
    void postGlobalIPv4State();

    DefaultRouteTable m_routes;
    // Changes are posted only once the starting state is known: the first
    // table dump is what the network already was, not a change.
    bool m_stateKnown = false;
    bool m_observesGlobalIPv4 = false;
    StateChanged m_stateChanged;
    std::unique_ptr<KernelRouteWatcher> m_watcher;
};

} // namespace tavik
