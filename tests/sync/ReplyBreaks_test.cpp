#include "sync/ReplyBreaks.h"

#include <QList>
#include <gtest/gtest.h>

using namespace tavik;

namespace {

using Asks = ReplyBreaks::Asks;

QList<qint64> sorted(QList<qint64> rows)
{
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Each load of a pass begins afresh; the pass's asks are what bounds a row.
TEST(ReplyBreaksAsks, theLoadsOfOnePassShareTheirCountAndARowAskedThreeTimesWaits)
{
    ReplyBreaks breaks;
    const quint64 pass = breaks.beginLoad(7);
    breaks.countAsks(Asks::Articles, pass, { 1, 2, 3 });
    // A second load of the same pass: the window's step after a failed one.
    ASSERT_EQ(breaks.beginLoad(7), pass);
    breaks.countAsks(Asks::Articles, pass, { 1, 2 });
    EXPECT_EQ(breaks.timesAsked(Asks::Articles, pass, { 1, 2, 3, 4 }), QList<int>({ 2, 2, 1, 0 }));
    EXPECT_TRUE(breaks.notToAsk(Asks::Articles, pass).isEmpty());

    breaks.countAsks(Asks::Articles, pass, { 1 });
    EXPECT_EQ(breaks.notToAsk(Asks::Articles, pass), QList<qint64>({ 1 }));
    // The next pass asks for it again.
    const quint64 next = breaks.beginLoad(8);
    EXPECT_TRUE(breaks.notToAsk(Asks::Articles, next).isEmpty());
    EXPECT_EQ(breaks.timesAsked(Asks::Articles, next, { 1 }), QList<int>({ 0 }));
}

// The recommendations are a load of their own into a table of their own,
// and the friends' shares are stored apart: an item asked for as an article
// three times is still a recommendation to load.
TEST(ReplyBreaksAsks, eachStoreCountsItsOwnAsks)
{
    struct Case
    {
        const char *name;
        Asks counted;
        Asks asked;
        bool waits;
    };
    const Case cases[] = {
        { "articles then articles", Asks::Articles, Asks::Articles, true },
        { "articles then recommendations", Asks::Articles, Asks::Recommendations, false },
        { "articles then shares", Asks::Articles, Asks::Shares, false },
        { "recommendations then articles", Asks::Recommendations, Asks::Articles, false },
        { "shares then shares", Asks::Shares, Asks::Shares, true },
    };
    for (const Case &test : cases) {
        ReplyBreaks breaks;
        const quint64 pass = breaks.beginLoad(3);
        for (int ask = 0; ask < ReplyBreaks::MostAsksInPass; ++ask)
            breaks.countAsks(test.counted, pass, { 42 });
        EXPECT_EQ(breaks.notToAsk(test.asked, pass).contains(42), test.waits) << test.name;
    }
}

// A long first sync runs while the window loads feed after feed, each load
// a pass of its own: the sync's count stays while it runs, and goes once
// it has ended.
TEST(ReplyBreaksAsks, theCountOfAPassStillOpenOutlivesAnyNumberOfLoneLoads)
{
    for (const bool toldWhichPassesAreOpen : { false, true }) {
        bool syncOpen = true;
        ReplyBreaks breaks;
        if (toldWhichPassesAreOpen)
            breaks.setPassOpen([&syncOpen](quint64 pass) { return pass == 9 && syncOpen; });
        const quint64 sync = breaks.beginLoad(9);
        for (int ask = 0; ask < ReplyBreaks::MostAsksInPass; ++ask)
            breaks.countAsks(Asks::Articles, sync, { 42 });
        for (int load = 0; load < 40; ++load) {
            const quint64 window = breaks.beginLoad(0);
            breaks.countAsks(Asks::Articles, window, { 7 });
            breaks.endLoad(window);
        }
        EXPECT_EQ(breaks.notToAsk(Asks::Articles, sync), QList<qint64>({ 42 }))
            << toldWhichPassesAreOpen;
        if (!toldWhichPassesAreOpen)
            continue;
        syncOpen = false;
        const quint64 next = breaks.beginLoad(10);
        breaks.countAsks(Asks::Articles, next, { 1 });
        EXPECT_TRUE(breaks.notToAsk(Asks::Articles, sync).isEmpty());
    }
}

// Two loads side by side (the window's own and a pass's) do not both ask
// for a row: the one that has it on its way stores it, or it waits.
TEST(ReplyBreaksAsks, rowsOnTheirWayInAnotherPassAreLeftUntilTheirRequestEnds)
{
    ReplyBreaks breaks;
    const quint64 pass = breaks.beginLoad(5);
    const quint64 window = breaks.beginLoad(0);
    ASSERT_NE(pass, window);
    {
        const ReplyBreaks::InFlight first(breaks, Asks::Articles, window, { 10, 11 });
        const ReplyBreaks::InFlight second(breaks, Asks::Articles, window, { 11 });
        EXPECT_EQ(sorted(breaks.notToAsk(Asks::Articles, pass)), QList<qint64>({ 10, 11, 11 }));
        // Its own requests do not hold up the load that sent them.
        EXPECT_TRUE(breaks.notToAsk(Asks::Articles, window).isEmpty());
        EXPECT_TRUE(breaks.notToAsk(Asks::Recommendations, pass).isEmpty());
    }
    EXPECT_TRUE(breaks.notToAsk(Asks::Articles, pass).isEmpty());
}

// The window's load of a feed it subscribed to selects every waiting row:
// one a refresh still open has asked for is the refresh's to ask, or the
// two loads would ask for it up to twice the bound between them. The
// refresh itself, and a load once the refresh has ended, ask for it.
TEST(ReplyBreaksAsks, aLoneLoadLeavesTheRowsAPassStillOpenHasAsked)
{
    bool refreshOpen = true;
    ReplyBreaks breaks;
    breaks.setPassOpen([&refreshOpen](quint64 pass) { return pass == 4 && refreshOpen; });
    const quint64 refresh = breaks.beginLoad(4);
    breaks.countAsks(Asks::Articles, refresh, { 42 });
    const quint64 window = breaks.beginLoad(0);
    EXPECT_EQ(breaks.notToAsk(Asks::Articles, window), QList<qint64>({ 42 }));
    EXPECT_TRUE(breaks.notToAsk(Asks::Recommendations, window).isEmpty());
    EXPECT_TRUE(breaks.notToAsk(Asks::Articles, refresh).isEmpty());
    breaks.endLoad(window);
    refreshOpen = false;
    const quint64 later = breaks.beginLoad(0);
    EXPECT_TRUE(breaks.notToAsk(Asks::Articles, later).isEmpty());
}

} // namespace
