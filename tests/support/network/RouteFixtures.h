/*
 * Test helpers for the default-route table: a gtest printer for GlobalIPv4State, and builders of
 * RouteChange values.
 */
#pragma once

#include "support/network/DefaultRouteTable.h"

#include <linux/rtnetlink.h>
#include <ostream>
#include <sys/socket.h>

namespace tavik {

inline void PrintTo(const GlobalIPv4State &state, std::ostream *out)
{
    *out << "{" << state.primaryInterface.toStdString() << ", " << state.router.toStdString()
         << "}";
}

} // namespace tavik

namespace tavik::test {

// A default IPv4 unicast route of the main table, the kind that counts.
inline RouteChange defaultRoute(int index, const QString &name, const QString &gateway,
                                quint32 priority)
{
    // IPv4, main table, destination length 0 and unicast, like the route that the parser test
    // finds relevant.
    RouteChange route;
    route.family = AF_INET;
    route.table = RT_TABLE_MAIN;
    route.destinationLength = 0;
    route.type = RTN_UNICAST;
    route.interfaceIndex = index;
    route.interfaceName = name;
    route.gateway = gateway;
    route.priority = priority;
    return route;
}

inline RouteChange removed(RouteChange route)
{
    // Works on a copy, so the same base route can be announced and then withdrawn.
    route.added = false;
    return route;
}

} // namespace tavik::test
