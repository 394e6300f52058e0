#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace tavik {

// One route as the kernel announces it, reduced to what decides the global
// IPv4 state. Families, tables and types are the kernel's numbers (AF_INET,
// RT_TABLE_MAIN, RTN_UNICAST) so that parsed messages need no translation.
struct RouteChange
{
    bool added = true; // RTM_NEWROUTE; false for RTM_DELROUTE
    bool replace = false; // NLM_F_REPLACE: the new route took the place of one with its metric
    int family = 0;
    quint32 table = 0;
    int destinationLength = 0; // 0 for a default route
    int type = 0;
    int interfaceIndex = 0;
    QString interfaceName; // resolved by the reader; empty when the link had gone already
    QString gateway; // dotted quad, empty for a route without a router
    quint32 priority = 0; // the metric
};

// What the rest of the program calls "State:/Network/Global/IPv4".
struct GlobalIPv4State
{
    QString primaryInterface;
    QString router; // empty when the default route has no gateway

    friend bool operator==(const GlobalIPv4State &, const GlobalIPv4State &) = default;
};

// The default IPv4 routes of the main table, and the global state they give:
// the route with the lowest metric wins, the earliest announced among equals.
// No sockets here, so every rule is testable with plain values.
class DefaultRouteTable
{
public:
    // The route changes that matter: IPv4 unicast default routes of the main
    // table. Everything else (other tables, prefixes, blackhole defaults, IPv6)
    // leaves the state alone.
    static bool isRelevant(const RouteChange &change);

    // Applies one change and answers whether the global state changed.
    bool apply(const RouteChange &change);

    // Takes the routes of `other` as the whole table (after a full dump) and
    // answers whether the global state changed.
    bool replaceWith(const DefaultRouteTable &other);

    std::optional<GlobalIPv4State> state() const;
    qsizetype routeCount() const { return m_routes.size(); }

private:
    QList<RouteChange> m_routes; // in the order the kernel announced them
};

} // namespace tavik
