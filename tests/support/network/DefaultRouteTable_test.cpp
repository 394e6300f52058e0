/*
 * Drives DefaultRouteTable through sequences of route announcements and removals, checking what
 * apply returns at each step and the primary interface and router left at the end. The scenarios
 * show the table keeping every qualifying default route and reporting the one with the lowest
 * metric, with the first seen winning a tie. apply answers true only when that reported state
 * moves. Routes in another table, with a prefix length, of IPv6 family or of unreachable type are
 * ignored, and so are their removals.
 */
#include "support/network/DefaultRouteTable.h"
#include "tests/support/network/RouteFixtures.h"

#include <gtest/gtest.h>
#include <vector>

using namespace tavik;
using tavik::test::defaultRoute;
using tavik::test::removed;

namespace {

// The last argument orders the routes: eth0 at 100 beats wlan0 at 600, loses to wlan0Preferred at
// 50 and ties with wlan0SameMetric.
const RouteChange eth0 = defaultRoute(2, "eth0", "192.168.1.1", 100);
const RouteChange wlan0 = defaultRoute(3, "wlan0", "10.0.0.1", 600);
const RouteChange wlan0Preferred = defaultRoute(3, "wlan0", "10.0.0.1", 50);
const RouteChange wlan0SameMetric = defaultRoute(3, "wlan0", "10.0.0.1", 100);
const RouteChange tunnel = defaultRoute(7, "wg0", QString(), 10);

// Takes the route by value, so the shared fixture stays untouched. The captureless lambdas in the
// scenarios convert to this function pointer.
RouteChange with(RouteChange route, void (*edit)(RouteChange &))
{
    edit(route);
    return route;
}

struct Step
{
    RouteChange change;
    // What apply must return for this change.
    bool changed;
};

struct Scenario
{
    const char *name;
    std::vector<Step> steps;
    std::optional<GlobalIPv4State> finalState;
};

// Names the scenario in test listings.
void PrintTo(const Scenario &scenario, std::ostream *out)
{
    *out << scenario.name;
}

class DefaultRouteTableScenario : public testing::TestWithParam<Scenario>
{
};

// Steps are applied in order to a fresh table, and the step index in the failure message tells
// which one answered wrongly.
TEST_P(DefaultRouteTableScenario, answersStateAndWhetherItChanged)
{
    DefaultRouteTable table;
    int index = 0;
    for (const Step &step : GetParam().steps) {
        EXPECT_EQ(table.apply(step.change), step.changed) << "step " << index;
        ++index;
    }
    EXPECT_EQ(table.state(), GetParam().finalState);
}

const GlobalIPv4State viaEth0 { "eth0", "192.168.1.1" };
const GlobalIPv4State viaWlan0 { "wlan0", "10.0.0.1" };

// For example, in removingTheWinnerFallsBackToTheNext, eth0 at 100 sets the state (true), wlan0 at
// 600 loses (false), and removing eth0 leaves wlan0 as the winner (true). The last argument names
// each instance after its scenario.
INSTANTIATE_TEST_SUITE_P(
    Routes, DefaultRouteTableScenario,
    testing::Values(
        Scenario { "firstDefaultRouteSetsTheState", { { eth0, true } }, viaEth0 },
        Scenario { "higherMetricSecondRouteChangesNothing",
                   { { eth0, true }, { wlan0, false } },
                   viaEth0 },
        Scenario { "lowerMetricSecondRouteTakesOver",
                   { { eth0, true }, { wlan0Preferred, true } },
                   viaWlan0 },
        Scenario { "equalMetricKeepsTheFirstSeen",
                   { { eth0, true }, { wlan0SameMetric, false } },
                   viaEth0 },
        Scenario { "removingTheOnlyRouteLeavesNone",
                   { { eth0, true }, { removed(eth0), true } },
                   std::nullopt },
        Scenario { "removingTheWinnerFallsBackToTheNext",
                   { { eth0, true }, { wlan0, false }, { removed(eth0), true } },
                   viaWlan0 },
        Scenario { "removingTheLoserChangesNothing",
                   { { eth0, true }, { wlan0, false }, { removed(wlan0), false } },
                   viaEth0 },
        Scenario { "removingAnUnknownRouteChangesNothing",
                   { { eth0, true }, { removed(wlan0), false } },
                   viaEth0 },
        Scenario { "repeatedAnnouncementIsOneRoute",
                   { { eth0, true }, { eth0, false }, { removed(eth0), true } },
                   std::nullopt },
        Scenario { "gatewaylessDefaultRouteHasNoRouter",
                   { { tunnel, true } },
                   GlobalIPv4State { "wg0", QString() } },
        Scenario { "replacementTakesTheRoutesPlace",
                   { { eth0, true },
                     { with(defaultRoute(4, "eth1", "172.16.0.1", 100),
                            [](RouteChange &r) { r.replace = true; }),
                       true } },
                   GlobalIPv4State { "eth1", "172.16.0.1" } },
        Scenario { "prefixRouteIsIgnored",
                   { { with(eth0, [](RouteChange &r) { r.destinationLength = 24; }), false } },
                   std::nullopt },
        Scenario { "otherTableIsIgnored",
                   { { with(eth0, [](RouteChange &r) { r.table = 100; }), false } },
                   std::nullopt },
        Scenario { "ipv6DefaultIsIgnored",
                   { { with(eth0, [](RouteChange &r) { r.family = AF_INET6; }), false } },
                   std::nullopt },
        Scenario { "unreachableDefaultIsIgnored",
                   { { with(eth0, [](RouteChange &r) { r.type = RTN_UNREACHABLE; }), false } },
                   std::nullopt },
        Scenario { "ignoredRemovalLeavesTheRealRoute",
                   { { eth0, true },
                     { removed(with(eth0, [](RouteChange &r) { r.table = 100; })), false } },
                   viaEth0 }),
    [](const testing::TestParamInfo<Scenario> &info) { return info.param.name; });

// replaceWith takes over another table's routes and answers only whether the winner moved.
// sameWinner holds wlan0 and eth0 and eth0 still wins, so the answer is false even though the
// count grows from 1 to 2. Replacing with an empty table drops the state to none and answers true.
TEST(DefaultRouteTable, replacingTheWholeTableAnswersWhetherTheStateMoved)
{
    DefaultRouteTable live;
    live.apply(eth0);

    DefaultRouteTable sameWinner;
    sameWinner.apply(wlan0);
    sameWinner.apply(eth0);
    EXPECT_FALSE(live.replaceWith(sameWinner));
    EXPECT_EQ(live.routeCount(), 2);

    EXPECT_TRUE(live.replaceWith(DefaultRouteTable()));
    EXPECT_EQ(live.state(), std::nullopt);
}

} // namespace
