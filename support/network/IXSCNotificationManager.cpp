/*
 * Publishes the system's global IPv4 state, derived from the default route, either as a
 * NotificationCenter notification or through a private callback. Route input comes from one of two
 * places. A KernelRouteWatcher can call routeChanged and tableDumped, or feedRouteChanges can
 * queue changes onto the manager's event loop. Both paths update the DefaultRouteTable held in
 * m_routes. A change is posted only once the starting state is known, and only while the observed
 * keys or patterns include GlobalIPv4Key; userInfoForState then turns the table's state into the
 * user info.
 */
#include "support/network/IXSCNotificationManager.h"

#include "platform/NotificationCenter.h"
#include "support/logging/DDLog.h"
#include "support/network/KernelRouteWatcher.h"
#include "support/regex/RegexOperations.h"

#include <algorithm>

namespace {
const int ddLogLevel = tavik::LOG_LEVEL_INFO;
}

namespace tavik {

// Serves both as the only key setObservedKeys can match and as the name of every notification
// posted.
const QString IXSCNotificationManager::GlobalIPv4Key = QStringLiteral("State:/Network/Global/IPv4");
const QString IXSCNotificationManager::PrimaryInterfaceKey = QStringLiteral("PrimaryInterface");
const QString IXSCNotificationManager::RouterKey = QStringLiteral("Router");

IXSCNotificationManager::IXSCNotificationManager(QObject *parent)
    : IXSCNotificationManager(RouteSource::Kernel, parent)
{ }

IXSCNotificationManager::IXSCNotificationManager(RouteSource source, QObject *parent)
    : IXSCNotificationManager(source, nullptr, parent)
{ }

IXSCNotificationManager::IXSCNotificationManager(RouteSource source, StateChanged stateChanged,
                                                 QObject *parent)
    : QObject(parent)
    , m_stateChanged(std::move(stateChanged))
{
    if (source == RouteSource::Kernel) {
        KernelRouteWatcher::Sink sink;
        sink.routeChanged = [this](const RouteChange &change) { routeChanged(change); };
        sink.tableDumped = [this](const DefaultRouteTable &table) { tableDumped(table); };
        // The watcher's constructor only sends the dump request, and its replies arrive through
        // the event loop after setObservedKeys below has run. If the socket cannot be opened, no
        // dump is requested, so m_stateKnown stays false and nothing is ever posted.
        m_watcher = std::make_unique<KernelRouteWatcher>(std::move(sink));
    } else {
        m_stateKnown = true; // fed changes start from "no default route"
    }
    // ".*" matches GlobalIPv4Key, so a new manager posts until setObservedKeys narrows the choice.
    setObservedKeys({}, { QStringLiteral(".*") });
}

IXSCNotificationManager::~IXSCNotificationManager() = default;

QStringList IXSCNotificationManager::keysThatCannotBeObserved(const QStringList &keys)
{
    QStringList unobservable;
    // Every key other than GlobalIPv4Key is returned, duplicates included: {GlobalIPv4Key, "X",
    // "X"} gives {"X", "X"}.
    std::copy_if(keys.cbegin(), keys.cend(), std::back_inserter(unobservable),
                 [](const QString &key) { return key != GlobalIPv4Key; });
    return unobservable;
}

void IXSCNotificationManager::setObservedKeys(const QStringList &keys, const QStringList &regExes)
{
    // Only one key can ever change, so the patterns are matched once here
    // rather than on every change.
    bool matched = keys.contains(GlobalIPv4Key);
    bool patternRefused = false;
    for (const QString &pattern : regExes) {
        Error error;
        // A pattern must match the entire key, so "State:/Network/Global/.*" matches but "Global"
        // does not. An error filled in by the matcher marks the pattern as refused rather than as
        // a plain non-match.
        if (isMatchedByRegex(GlobalIPv4Key, pattern, RegexNoOptions, RegexRange::wholeString(),
                             &error))
            matched = true;
        else if (!error.isNull())
            patternRefused = true;
    }
    // Replaces the earlier choice instead of adding to it, so a call with empty lists stops all
    // posting.
    m_observesGlobalIPv4 = matched;
    if (patternRefused || !keysThatCannotBeObserved(keys).isEmpty())
        DDLogInfo(QStringLiteral("%1 desired keys could not be observed.")
                      .arg(QStringLiteral("-[IXSCNotificationManager setObservedKeys:regExes:]")));
}

QVariantMap IXSCNotificationManager::userInfoForState(const std::optional<GlobalIPv4State> &state)
{
    QVariantMap userInfo;
    if (!state)
        return userInfo;
    // PrimaryInterface is inserted even when empty, Router only when non-empty: {primaryInterface
    // "eth0", router ""} yields {"PrimaryInterface": "eth0"}.
    userInfo.insert(PrimaryInterfaceKey, state->primaryInterface);
    if (!state->router.isEmpty())
        userInfo.insert(RouterKey, state->router);
    return userInfo;
}

void IXSCNotificationManager::feedRouteChanges(const QList<RouteChange> &changes)
{
    // The list is captured by value and applied on the manager's thread, so m_routes is only ever
    // touched there.
    QMetaObject::invokeMethod(
        this,
        [this, changes] {
            for (const RouteChange &change : changes)
                routeChanged(change);
        },
        Qt::QueuedConnection);
}

void IXSCNotificationManager::routeChanged(const RouteChange &change)
{
    // Posts only when apply reports a change; before the starting state is known, changes update
    // the table silently.
    if (m_routes.apply(change) && m_stateKnown)
        postGlobalIPv4State();
}

void IXSCNotificationManager::tableDumped(const DefaultRouteTable &table)
{
    // The first dump sets the baseline without posting; later dumps post when replaceWith reports
    // a difference from the table built from announcements.
    const bool changed = m_routes.replaceWith(table);
    if (changed && m_stateKnown)
        postGlobalIPv4State();
    m_stateKnown = true;
}

void IXSCNotificationManager::postGlobalIPv4State()
{
    if (!m_observesGlobalIPv4)
        return;
    // The callback replaces the notification entirely; both would carry the same user info.
    if (m_stateChanged) {
        m_stateChanged(userInfoForState(m_routes.state()));
        return;
    }
    NotificationCenter::defaultCenter().postNotification(GlobalIPv4Key, QVariant::fromValue(this),
                                                         userInfoForState(m_routes.state()));
}

} // namespace tavik
