/*
 * Tests NetlinkMessageParser::parse on datagrams built with NetlinkBuilder, each parsed from a
 * buffer of exactly its own size. The ordinary cases check how route, dump-end, link, address and
 * error messages become NetlinkEvents, and which sender addresses are accepted. The parameterized
 * suite cuts or corrupts one valid 60-byte route message and states, per case, how many events
 * still come out and whether the batch is flagged malformed. By those expectations, a broken
 * message length marks the batch malformed, while a bad record inside an intact message only drops
 * that message.
 */
#include "support/network/NetlinkMessageParser.h"
#include "tests/support/network/NetlinkBuilder.h"
#include "tests/support/network/RouteFixtures.h"

#include <functional>
#include <gtest/gtest.h>
#include <net/if.h>
#include <vector>

using namespace tavik;
using namespace tavik::test;

namespace {

// Parses from an allocation of exactly the datagram's size, so that a read
// past the end is a read past the allocation.
NetlinkBatch parseExact(const QByteArray &bytes, const sockaddr_nl &sender = kernelSender())
{
    const std::vector<char> exact(bytes.cbegin(), bytes.cend());
    return NetlinkMessageParser::parse(exact.data(), exact.size(), sender);
}

TEST(NetlinkMessageParser, readsAnAnnouncedDefaultRoute)
{
    NetlinkBuilder datagram;
    // CREATE|REPLACE is expected to set route.replace, and RTM_NEWROUTE sets route.added.
    defaultRouteMessage(datagram, RTM_NEWROUTE, 2, 100, 0, 0, NLM_F_CREATE | NLM_F_REPLACE);

    const NetlinkBatch batch = parseExact(datagram.bytes());
    ASSERT_TRUE(batch.fromKernel);
    EXPECT_FALSE(batch.malformed);
    ASSERT_EQ(batch.events.size(), 1);
    const NetlinkEvent &event = batch.events.first();
    EXPECT_EQ(event.kind, NetlinkEvent::Kind::Route);
    EXPECT_TRUE(event.route.added);
    EXPECT_TRUE(event.route.replace);
    EXPECT_EQ(event.route.interfaceIndex, 2);
    EXPECT_EQ(event.route.gateway, "192.168.1.1");
    EXPECT_EQ(event.route.priority, 100u);
    EXPECT_TRUE(DefaultRouteTable::isRelevant(event.route));
}

TEST(NetlinkMessageParser, readsSeveralMessagesOfOneDatagramInOrder)
{
    NetlinkBuilder datagram;
    // Sequence 7 and port 4242 must be copied onto the event. The second message keeps the
    // builder's zero defaults, and the NLMSG_DONE that closes the dump becomes a DumpDone event.
    defaultRouteMessage(datagram, RTM_NEWROUTE, 2, 100, 7, 4242, NLM_F_MULTI);
    defaultRouteMessage(datagram, RTM_DELROUTE, 3, 50);
    datagram.begin(NLMSG_DONE, NLM_F_MULTI, 7, 4242).body(qint32(0)).end();

    const NetlinkBatch batch = parseExact(datagram.bytes());
    ASSERT_EQ(batch.events.size(), 3);
    EXPECT_EQ(batch.events[0].sequence, 7u);
    EXPECT_EQ(batch.events[0].portId, 4242u);
    EXPECT_EQ(batch.events[0].flags, NLM_F_MULTI);
    EXPECT_FALSE(batch.events[1].route.added);
    EXPECT_EQ(batch.events[1].route.interfaceIndex, 3);
    EXPECT_EQ(batch.events[2].kind, NetlinkEvent::Kind::DumpDone);
    EXPECT_EQ(batch.events[2].sequence, 7u);
}

TEST(NetlinkMessageParser, tableAttributeOverridesTheHeaderTable)
{
    NetlinkBuilder datagram;
    // rtm_table has only 8 bits, so table 1000 can be given only through RTA_TABLE. The parser
    // must prefer the attribute over RT_TABLE_COMPAT in the header, and a table other than main is
    // not relevant.
    datagram.begin(RTM_NEWROUTE)
        .body(routeHeader(RT_TABLE_COMPAT))
        .attribute(RTA_TABLE, quint32(1000))
        .attribute(RTA_OIF, qint32(2))
        .end();
    const NetlinkBatch batch = parseExact(datagram.bytes());
    ASSERT_EQ(batch.events.size(), 1);
    EXPECT_EQ(batch.events.first().route.table, 1000u);
    EXPECT_FALSE(DefaultRouteTable::isRelevant(batch.events.first().route));
}

TEST(NetlinkMessageParser, multipathRouteIsNamedByItsFirstNexthop)
{
    NetlinkBuilder hops;
    rtnexthop first {};
    first.rtnh_ifindex = 5;
    // The first hop's length, 8 + 8 = 16 bytes, covers the nested gateway attribute after it; the
    // second hop is a bare 8-byte rtnexthop.
    first.rtnh_len = quint16(RTNH_LENGTH(RTA_LENGTH(4)));
    hops.append(&first, sizeof(first)).attribute(RTA_GATEWAY, routerBytes, 4);
    rtnexthop second {};
    second.rtnh_ifindex = 6;
    second.rtnh_len = sizeof(second);
    hops.append(&second, sizeof(second));
    const QByteArray nexthops = hops.bytes();

    NetlinkBuilder datagram;
    datagram.begin(RTM_NEWROUTE)
        .body(routeHeader())
        .attribute(RTA_MULTIPATH, nexthops.constData(), int(nexthops.size()))
        .end();
    const NetlinkBatch batch = parseExact(datagram.bytes());
    ASSERT_EQ(batch.events.size(), 1);
    EXPECT_EQ(batch.events.first().route.interfaceIndex, 5);
    EXPECT_EQ(batch.events.first().route.gateway, "192.168.1.1");
}

TEST(NetlinkMessageParser, refusesDatagramsNotSentByTheKernel)
{
    NetlinkBuilder datagram;
    defaultRouteMessage(datagram, RTM_NEWROUTE, 2, 0);

    // A nonzero port means another process, and the zeroed address lacks AF_NETLINK. Both must
    // give fromKernel false and no events.
    sockaddr_nl otherProcess = kernelSender();
    otherProcess.nl_pid = 31337;
    sockaddr_nl unknown {}; // what recvmsg leaves when no address came along

    for (const sockaddr_nl &sender : { otherProcess, unknown }) {
        const NetlinkBatch batch = parseExact(datagram.bytes(), sender);
        EXPECT_FALSE(batch.fromKernel);
        EXPECT_TRUE(batch.events.isEmpty());
    }
}

TEST(NetlinkMessageParser, linkAndAddressLossesAskForAFreshLook)
{
    ifinfomsg down {};
    down.ifi_family = AF_UNSPEC;
    down.ifi_index = 4;
    ifinfomsg up = down;
    up.ifi_flags = IFF_UP | IFF_RUNNING;
    ifaddrmsg ipv4Address {};
    ipv4Address.ifa_family = AF_INET;
    ipv4Address.ifa_index = 4;
    ifaddrmsg ipv6Address = ipv4Address;
    ipv6Address.ifa_family = AF_INET6;

    // Seven messages go in and four events are expected: three RoutesMayHaveGone for link 4, then
    // a DumpFailed carrying -EBUSY. The remaining messages, the zero-error acknowledgement among
    // them, give none.
    NetlinkBuilder datagram;
    datagram.begin(RTM_NEWLINK).body(up).end();
    datagram.begin(RTM_NEWLINK).body(down).end();
    datagram.begin(RTM_DELLINK).body(up).end();
    datagram.begin(RTM_DELADDR).body(ipv6Address).end();
    datagram.begin(RTM_DELADDR).body(ipv4Address).end();
    datagram.begin(NLMSG_ERROR).body(qint32(0)).end(); // an acknowledgement
    datagram.begin(NLMSG_ERROR).body(qint32(-EBUSY)).end();

    const NetlinkBatch batch = parseExact(datagram.bytes());
    ASSERT_EQ(batch.events.size(), 4);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(batch.events[i].kind, NetlinkEvent::Kind::RoutesMayHaveGone);
        EXPECT_EQ(batch.events[i].linkIndex, 4);
    }
    EXPECT_EQ(batch.events[3].kind, NetlinkEvent::Kind::DumpFailed);
    EXPECT_EQ(batch.events[3].error, -EBUSY);
}

struct Malformed
{
    const char *name;
    std::function<QByteArray()> datagram;
    qsizetype events; // how many messages still come through
    bool malformed; // whether the framing broke
};

// Names the datagram in test listings.
void PrintTo(const Malformed &malformed, std::ostream *out)
{
    *out << malformed.name;
}

class NetlinkMessageParserMalformed : public testing::TestWithParam<Malformed>
{
};

TEST_P(NetlinkMessageParserMalformed, neverReadsPastTheDatagram)
{
    const NetlinkBatch batch = parseExact(GetParam().datagram());
    // Every case uses the default kernel sender, so anything dropped is dropped because of its
    // bytes.
    EXPECT_TRUE(batch.fromKernel);
    EXPECT_EQ(batch.events.size(), GetParam().events);
    EXPECT_EQ(batch.malformed, GetParam().malformed);
}

// A 60-byte RTM_NEWROUTE whose first attribute, RTA_TABLE, starts at offset 28; the cases below
// cut it or overwrite its lengths.
QByteArray validRoute()
{
    NetlinkBuilder datagram;
    return defaultRouteMessage(datagram, RTM_NEWROUTE, 2, 0).bytes();
}

// size selects the field width: 4 to overwrite nlmsg_len at offset 0, 2 for an rta_len.
QByteArray withLength(QByteArray bytes, qsizetype offset, quint32 length, int size)
{
    std::memcpy(bytes.data() + offset, &length, size);
    return bytes;
}

// Offsets into validRoute(): 16 header, 12 rtmsg, then the first attribute.
constexpr qsizetype firstAttribute = 28;

// A 10-byte cut lacks a full 16-byte header and a 40-byte cut falls short of nlmsg_len 60.
// nlmsg_len 4096 overruns the datagram and 8 is smaller than a header, so all four cases are
// malformed. An rta_len of 200 exceeds the 32 bytes after offset 28, and 2 is under the 4-byte
// rtattr; those drop only their message. Appending 20 bytes of a second copy leaves a header that
// claims 60, so one event and then malformed. A dropped message before a valid one still lets that
// one through.
INSTANTIATE_TEST_SUITE_P(
    Datagrams, NetlinkMessageParserMalformed,
    testing::Values(
        Malformed { "empty", [] { return QByteArray(); }, 0, false },
        Malformed { "cutInsideTheHeader", [] { return validRoute().left(10); }, 0, true },
        Malformed { "cutInsideTheBody", [] { return validRoute().left(40); }, 0, true },
        Malformed { "lengthBeyondTheDatagram", [] { return withLength(validRoute(), 0, 4096, 4); },
                    0, true },
        Malformed { "lengthShorterThanAHeader", [] { return withLength(validRoute(), 0, 8, 4); }, 0,
                    true },
        Malformed { "bodyTooShortForARoute",
                    [] {
                        NetlinkBuilder datagram;
                        // 20 bytes: the header plus a 4-byte body, too short for the 12-byte
                        // rtmsg, so the message is dropped while the framing stays intact.
                        return datagram.begin(RTM_NEWROUTE).body(qint32(0)).end().bytes();
                    },
                    0, false },
        Malformed { "attributeLongerThanItsMessage",
                    [] { return withLength(validRoute(), firstAttribute, 200, 2); }, 0, false },
        Malformed { "attributeShorterThanItsHeader",
                    [] { return withLength(validRoute(), firstAttribute, 2, 2); }, 0, false },
        Malformed { "badNexthopLength",
                    [] {
                        rtnexthop hop {};
                        // Claims 400 bytes inside an RTA_MULTIPATH payload of only 8.
                        hop.rtnh_len = 400;
                        NetlinkBuilder datagram;
                        return datagram.begin(RTM_NEWROUTE)
                            .body(routeHeader())
                            .attribute(RTA_MULTIPATH, hop)
                            .end()
                            .bytes();
                    },
                    0, false },
        Malformed { "goodMessageThenACutOne", [] { return validRoute() + validRoute().left(20); },
                    1, true },
        Malformed { "skippedMessageKeepsTheNextOne",
                    [] { return withLength(validRoute(), firstAttribute, 200, 2) + validRoute(); },
                    1, false }),
    [](const testing::TestParamInfo<Malformed> &info) { return info.param.name; });

TEST(NetlinkMessageParser, shortGatewayLeavesTheRouteWithoutRouter)
{
    NetlinkBuilder datagram;
    // Two gateway bytes cannot form an IPv4 address, but the route must still come through with
    // its interface and an empty gateway.
    datagram.begin(RTM_NEWROUTE)
        .body(routeHeader())
        .attribute(RTA_GATEWAY, routerBytes, 2)
        .attribute(RTA_OIF, qint32(2))
        .end();
    const NetlinkBatch batch = parseExact(datagram.bytes());
    ASSERT_EQ(batch.events.size(), 1);
    EXPECT_TRUE(batch.events.first().route.gateway.isEmpty());
    EXPECT_EQ(batch.events.first().route.interfaceIndex, 2);
}

} // namespace
