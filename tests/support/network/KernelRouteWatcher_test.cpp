/*
 * Tests how KernelRouteWatcher tells an initial netlink route dump, which yields a whole
 * DefaultRouteTable, from kernel announcements, which are reported one change at a time. The
 * fixture builds datagrams with NetlinkBuilder, parses them as if the kernel sent them and passes
 * the batch to handleBatch. It collects announcements and finished dumps through the two Sink
 * callbacks. A last test opens a real routing socket and is skipped where the sandbox refuses one.
 */
#include "support/network/KernelRouteWatcher.h"
#include "tests/common/TestSupport.h"
#include "tests/support/network/NetlinkBuilder.h"
#include "tests/support/network/RouteFixtures.h"

#include <gtest/gtest.h>
#include <net/if.h>

using namespace tavik;
using namespace tavik::test;

namespace {

// A watcher without a socket, driven by hand-made datagrams. Its dump
// replies carry the dump's sequence number and port 0 (the port of a
// socketless watcher); kernel announcements carry sequence 0.
class KernelRouteWatcherFixture : public testing::Test
{
protected:
    KernelRouteWatcherFixture()
        : watcher(KernelRouteWatcher::Sink {
                      [this](const RouteChange &change) { announced.append(change); },
                      [this](const DefaultRouteTable &table) { dumps.append(table); } },
                  KernelRouteWatcher::Socket::None)
    { }

    void feed(const NetlinkBuilder &datagram)
    {
        const QByteArray bytes = datagram.bytes();
        // kernelSender() supplies the source address that makes the watcher accept the batch as
        // coming from the kernel.
        watcher.handleBatch(NetlinkMessageParser::parse(bytes.constData(),
                                                        std::size_t(bytes.size()), kernelSender()));
    }

    NetlinkBuilder &dumpPart(NetlinkBuilder &datagram, int index, quint32 priority,
                             quint16 extraFlags = 0)
    {
        // Carrying the watcher's current dump sequence and port is what makes a message part of
        // the running dump. extraFlags adds flags such as NLM_F_DUMP_INTR.
        return defaultRouteMessage(datagram, RTM_NEWROUTE, index, priority, watcher.dumpSequence(),
                                   watcher.portId(), NLM_F_MULTI | extraFlags);
    }

    NetlinkBuilder &dumpDone(NetlinkBuilder &datagram, quint16 flags = NLM_F_MULTI)
    {
        // NLMSG_DONE carries an int in its body, here 0.
        return datagram.begin(NLMSG_DONE, flags, watcher.dumpSequence(), watcher.portId())
            .body(qint32(0))
            .end();
    }

    // Declared before the watcher, so the lists are constructed first and destroyed last,
    // outliving the callbacks that append to them.
    QList<RouteChange> announced;
    QList<DefaultRouteTable> dumps;
    KernelRouteWatcher watcher;
};

TEST_F(KernelRouteWatcherFixture, firstDumpGivesTheInitialTableWithoutAnnouncingIt)
{
    ASSERT_TRUE(watcher.isDumping());
    NetlinkBuilder datagram;
    dumpPart(datagram, 1, 600);
    dumpPart(datagram, 1, 100);
    dumpDone(datagram);
    feed(datagram);

    EXPECT_TRUE(announced.isEmpty());
    ASSERT_EQ(dumps.size(), 1);
    // Both parts are on interface index 1, at priorities 600 and 100, and both are kept as
    // separate routes.
    EXPECT_EQ(dumps.first().routeCount(), 2);
    EXPECT_FALSE(watcher.isDumping());
}

TEST_F(KernelRouteWatcherFixture, announcementDuringADumpIsKeptInTheDump)
{
    NetlinkBuilder first;
    dumpPart(first, 1, 100);
    feed(first);

    // The kernel has walked past this route already; then it goes away.
    NetlinkBuilder removal;
    defaultRouteMessage(removal, RTM_DELROUTE, 1, 100);
    feed(removal);

    NetlinkBuilder rest;
    dumpDone(rest);
    feed(rest);

    ASSERT_EQ(announced.size(), 1);
    // The removal is announced at once and also applied to the dump being built, so the finished
    // table has no default route.
    EXPECT_FALSE(announced.first().added);
    ASSERT_EQ(dumps.size(), 1);
    EXPECT_EQ(dumps.first().state(), std::nullopt);
}

TEST_F(KernelRouteWatcherFixture, interruptedDumpIsRepeated)
{
    const quint32 firstSequence = watcher.dumpSequence();
    NetlinkBuilder datagram;
    dumpPart(datagram, 1, 100, NLM_F_DUMP_INTR);
    dumpDone(datagram);
    feed(datagram);

    // NLM_F_DUMP_INTR on a part makes the whole dump worthless: nothing is reported, and a new
    // request with a fresh sequence number starts.
    EXPECT_TRUE(dumps.isEmpty());
    EXPECT_TRUE(watcher.isDumping());
    EXPECT_NE(watcher.dumpSequence(), firstSequence);
}

TEST_F(KernelRouteWatcherFixture, linkDownLooksAgainOnceTheRunningDumpEnds)
{
    ifinfomsg down {};
    down.ifi_index = 1;
    NetlinkBuilder linkDown;
    linkDown.begin(RTM_NEWLINK).body(down).end();

    feed(linkDown); // during the first dump: remembered
    NetlinkBuilder first;
    dumpDone(first);
    feed(first);
    ASSERT_EQ(dumps.size(), 1);
    // The remembered link change starts a second dump as soon as the first is reported.
    EXPECT_TRUE(watcher.isDumping());

    NetlinkBuilder second;
    dumpDone(second);
    feed(second);
    ASSERT_EQ(dumps.size(), 2);
    EXPECT_FALSE(watcher.isDumping());

    feed(linkDown); // idle: looks at once
    EXPECT_TRUE(watcher.isDumping());
}

TEST_F(KernelRouteWatcherFixture, repliesOfAnotherRequesterAreAnnouncementsNotDumpParts)
{
    NetlinkBuilder datagram;
    // Same sequence but port 999 instead of the watcher's 0, so the route becomes an announcement
    // and the DONE does not end the dump.
    defaultRouteMessage(datagram, RTM_NEWROUTE, 1, 100, watcher.dumpSequence(), 999, NLM_F_MULTI);
    datagram.begin(NLMSG_DONE, NLM_F_MULTI, watcher.dumpSequence(), 999).body(qint32(0)).end();
    feed(datagram);

    EXPECT_EQ(announced.size(), 1);
    EXPECT_TRUE(dumps.isEmpty());
    EXPECT_TRUE(watcher.isDumping());
}

TEST_F(KernelRouteWatcherFixture, forgedDatagramChangesNothing)
{
    NetlinkBuilder datagram;
    defaultRouteMessage(datagram, RTM_NEWROUTE, 1, 100);
    dumpDone(datagram);
    sockaddr_nl forger = kernelSender();
    // A non-zero sender port marks a datagram from a user process rather than the kernel, so the
    // whole batch is dropped.
    forger.nl_pid = 4321;
    const QByteArray bytes = datagram.bytes();
    watcher.handleBatch(
        NetlinkMessageParser::parse(bytes.constData(), std::size_t(bytes.size()), forger));

    EXPECT_TRUE(announced.isEmpty());
    EXPECT_TRUE(dumps.isEmpty());
}

TEST(KernelRouteWatcher, readsTheInitialTableFromTheRealSocket)
{
    QList<DefaultRouteTable> dumps;
    KernelRouteWatcher watcher(
        { {}, [&](const DefaultRouteTable &table) { dumps.append(table); } });
    if (!watcher.isOpen())
        GTEST_SKIP() << "this sandbox refuses routing sockets";
    // Waits until a dump is reported or the watcher stops dumping; exactly one dump is expected
    // after that.
    ASSERT_TRUE(spinUntil([&] { return !dumps.isEmpty() || !watcher.isDumping(); }));
    ASSERT_EQ(dumps.size(), 1);
    // The host may have no default route; only when it has one must the interface name be filled
    // in.
    if (const auto state = dumps.first().state()) {
        EXPECT_FALSE(state->primaryInterface.isEmpty());
    }
}

} // namespace
