#include "support/network/DefaultRouteTable.h"

#include <algorithm>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

namespace tavik {

namespace {

// The kernel names a route by its metric, interface and router; a removal
// carries all three, so matching on them finds the route it removes.
bool sameRoute(const RouteChange &a, const RouteChange &b)
{
    return a.interfaceIndex == b.interfaceIndex && a.gateway == b.gateway
        && a.priority == b.priority;
}

} // namespace

bool DefaultRouteTable::isRelevant(const RouteChange &change)
{
    return change.family == AF_INET && change.table == RT_TABLE_MAIN
        && change.destinationLength == 0 && change.type == RTN_UNICAST;
}

bool DefaultRouteTable::apply(const RouteChange &change)
{
    if (!isRelevant(change))
        return false;
    const auto before = state();
    if (change.added) {
        // A replaced route vanishes without a removal message of its own; the
        // newcomer takes its place, also in the order that breaks ties.
        const auto samePriority
            = std::find_if(m_routes.begin(), m_routes.end(),
                           [&](const RouteChange &r) { return r.priority == change.priority; });
        const bool known = std::any_of(m_routes.cbegin(), m_routes.cend(),
                                       [&](const RouteChange &r) { return sameRoute(r, change); });
        if (change.replace && samePriority != m_routes.end())
            *samePriority = change;
        else if (!known)
            m_routes.append(change);
    } else {
        const auto it = std::find_if(m_routes.begin(), m_routes.end(),
                                     [&](const RouteChange &r) { return sameRoute(r, change); });
        if (it != m_routes.end())
            m_routes.erase(it);
    }
    return state() != before;
}

bool DefaultRouteTable::replaceWith(const DefaultRouteTable &other)
{
    const auto before = state();
    m_routes = other.m_routes;
    return state() != before;
}

std::optional<GlobalIPv4State> DefaultRouteTable::state() const
{
    // min_element keeps the first of equal metrics, which is the tie rule.
    const auto best = std::min_element(
        m_routes.cbegin(), m_routes.cend(),
        [](const RouteChange &a, const RouteChange &b) { return a.priority < b.priority; });
    if (best == m_routes.cend())
        return std::nullopt;
    return GlobalIPv4State { best->interfaceName, best->gateway };
}

} // namespace tavik
