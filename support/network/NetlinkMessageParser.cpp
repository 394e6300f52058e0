/*
 * Decodes one NETLINK_ROUTE datagram into NetlinkEvents. It keeps only route additions and
 * removals, hints that routes may have vanished, and the end or failure of a dump. parse walks the
 * message headers and parseMessage sorts each message by type. parseRoute, with forEachAttribute
 * and readFirstNexthop, reads the route attributes. Every read goes through readStruct, which
 * copies only when enough bytes remain, and every loop clamps its offset to its range so that the
 * remaining length never underflows. A message whose body fails is dropped alone, while broken
 * framing ends the datagram and sets malformed.
 */
#include "support/network/NetlinkMessageParser.h"

#include <cstring>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <optional>
#include <sys/socket.h>

namespace tavik {

namespace {

// Kernel structures are copied out rather than cast in place: the buffer may
// come from anywhere, aligned or not.
template<typename T> std::optional<T> readStruct(const char *data, std::size_t available)
{
    // A range shorter than T gives nullopt without reading anything.
    if (available < sizeof(T))
        return std::nullopt;
    T value;
    std::memcpy(&value, data, sizeof(T));
    return value;
}

// Calls visit(type, payload, payloadLength) for each attribute in the range;
// answers false when an attribute's length does not fit the range.
template<typename Visit> bool forEachAttribute(const char *data, std::size_t length, Visit visit)
{
    std::size_t offset = 0;
    // Trailing bytes too few for an attribute header are ignored.
    while (length - offset >= sizeof(rtattr)) {
        // The loop condition guarantees readStruct finds enough bytes here.
        const auto attribute = *readStruct<rtattr>(data + offset, length - offset);
        // A length below the header size would stop the offset from advancing, and one beyond the
        // range would read past it; either rejects the whole range.
        if (attribute.rta_len < RTA_LENGTH(0) || attribute.rta_len > length - offset)
            return false;
        visit(attribute.rta_type, data + offset + RTA_LENGTH(0),
              std::size_t(attribute.rta_len - RTA_LENGTH(0)));
        // The last attribute's padding may run past the range: with length 6 and rta_len 6,
        // RTA_ALIGN gives 8, the offset is clamped to 6 and the loop ends.
        offset = std::min<std::size_t>(offset + RTA_ALIGN(attribute.rta_len), length);
    }
    return true;
}

QString dottedQuad(const char *payload, std::size_t length)
{
    if (length < 4)
        return {};
    const auto *b = reinterpret_cast<const unsigned char *>(payload);
    return QStringLiteral("%1.%2.%3.%4").arg(b[0]).arg(b[1]).arg(b[2]).arg(b[3]);
}

// A multipath route names its routers in nexthop records; the first one
// stands for the route, as it does for the kernel's own source selection.
bool readFirstNexthop(const char *data, std::size_t length, RouteChange &route)
{
    const auto nexthop = readStruct<rtnexthop>(data, length);
    if (!nexthop)
        return true; // an empty list adds nothing
    // The record must cover its own header and fit inside the list, or the whole route is
    // rejected.
    if (nexthop->rtnh_len < sizeof(rtnexthop) || nexthop->rtnh_len > length)
        return false;
    route.interfaceIndex = nexthop->rtnh_ifindex;
    const std::size_t attributesOffset = RTNH_LENGTH(0);
    // A record without attributes names only the interface.
    if (nexthop->rtnh_len <= attributesOffset)
        return true;
    return forEachAttribute(data + attributesOffset, nexthop->rtnh_len - attributesOffset,
                            [&](unsigned short type, const char *payload, std::size_t size) {
                                // Only IPv4 gateways are read; family was copied from the rtmsg
                                // before any attribute was visited.
                                if (type == RTA_GATEWAY && route.family == AF_INET)
                                    route.gateway = dottedQuad(payload, size);
                            });
}

std::optional<RouteChange> parseRoute(const nlmsghdr &header, const char *body, std::size_t length)
{
    const auto message = readStruct<rtmsg>(body, length);
    if (!message)
        return std::nullopt;
    RouteChange route;
    // Anything else reaching here is RTM_DELROUTE, a removal.
    route.added = header.nlmsg_type == RTM_NEWROUTE;
    route.replace = header.nlmsg_flags & NLM_F_REPLACE;
    route.family = message->rtm_family;
    // rtm_table holds only 8 bits; an RTA_TABLE attribute below carries the full table id and
    // overrides it.
    route.table = message->rtm_table;
    route.destinationLength = message->rtm_dst_len;
    route.type = message->rtm_type;

    const std::size_t attributesOffset = NLMSG_ALIGN(sizeof(rtmsg));
    // A route message without attributes still yields a route built from the header fields.
    if (length <= attributesOffset)
        return route;
    bool nexthopsValid = true;
    std::optional<int> outputInterface;
    // Nexthop data goes into a copy, so a direct RTA_OIF or RTA_GATEWAY wins over the first hop
    // whatever order the attributes come in.
    RouteChange firstHop = route;
    const bool attributesValid
        = forEachAttribute(body + attributesOffset, length - attributesOffset,
                           [&](unsigned short type, const char *payload, std::size_t size) {
                               switch (type) {
                               case RTA_TABLE:
                                   if (const auto table = readStruct<quint32>(payload, size))
                                       route.table = *table;
                                   break;
                               case RTA_OIF:
                                   // A payload too short for an index sets outputInterface back to
                                   // empty, so the first hop's interface is used.
                                   outputInterface = readStruct<qint32>(payload, size);
                                   break;
                               case RTA_PRIORITY:
                                   if (const auto priority = readStruct<quint32>(payload, size))
                                       route.priority = *priority;
                                   break;
                               case RTA_GATEWAY:
                                   if (route.family == AF_INET)
                                       route.gateway = dottedQuad(payload, size);
                                   break;
                               case RTA_MULTIPATH:
                                   nexthopsValid = readFirstNexthop(payload, size, firstHop);
                                   break;
                               default:
                                   break;
                               }
                           });
    // Any attribute or nexthop framing error drops the whole message rather than yielding a
    // partial route.
    if (!attributesValid || !nexthopsValid)
        return std::nullopt;
    route.interfaceIndex = outputInterface.value_or(firstHop.interfaceIndex);
    if (route.gateway.isEmpty())
        route.gateway = firstHop.gateway;
    return route;
}

std::optional<NetlinkEvent> parseMessage(const nlmsghdr &header, const char *body,
                                         std::size_t length)
{
    NetlinkEvent event;
    event.sequence = header.nlmsg_seq;
    event.portId = header.nlmsg_pid;
    // Flags are kept so the watcher can see NLM_F_DUMP_INTR on dump parts and replies.
    event.flags = header.nlmsg_flags;
    switch (header.nlmsg_type) {
    case RTM_NEWROUTE:
    case RTM_DELROUTE: {
        const auto route = parseRoute(header, body, length);
        if (!route)
            return std::nullopt;
        event.kind = NetlinkEvent::Kind::Route;
        event.route = *route;
        return event;
    }
    case RTM_NEWLINK:
    case RTM_DELLINK: {
        const auto link = readStruct<ifinfomsg>(body, length);
        if (!link)
            return std::nullopt;
        // A link that is merely announced (carrier, statistics, wireless
        // events) keeps its routes; only down or gone loses them.
        if (header.nlmsg_type == RTM_NEWLINK && (link->ifi_flags & IFF_UP))
            return std::nullopt;
        event.kind = NetlinkEvent::Kind::RoutesMayHaveGone;
        event.linkIndex = link->ifi_index;
        return event;
    }
    case RTM_DELADDR: {
        const auto address = readStruct<ifaddrmsg>(body, length);
        // Only removals of IPv4 addresses count; other families leave IPv4 routes alone.
        if (!address || address->ifa_family != AF_INET)
            return std::nullopt;
        event.kind = NetlinkEvent::Kind::RoutesMayHaveGone;
        event.linkIndex = int(address->ifa_index);
        return event;
    }
    // An overrun means messages were lost, so it is treated like a possible loss of routes.
    case NLMSG_OVERRUN:
        event.kind = NetlinkEvent::Kind::RoutesMayHaveGone;
        return event;
    case NLMSG_DONE:
        event.kind = NetlinkEvent::Kind::DumpDone;
        return event;
    case NLMSG_ERROR: {
        // The errno leads the answer (nlmsgerr); 0 is an acknowledgement.
        const auto error = readStruct<int>(body, length);
        if (!error || *error == 0)
            return std::nullopt;
        event.kind = NetlinkEvent::Kind::DumpFailed;
        // Stored as sent, a negative errno, which the watcher negates for its log.
        event.error = *error;
        return event;
    }
    default:
        return std::nullopt;
    }
}

} // namespace

NetlinkBatch NetlinkMessageParser::parse(const void *data, std::size_t length,
                                         const sockaddr_nl &sender)
{
    NetlinkBatch batch;
    // Port 0 is the kernel. A zeroed sender fails on its family and yields an empty batch that is
    // not marked malformed.
    if (sender.nl_family != AF_NETLINK || sender.nl_pid != 0)
        return batch;
    batch.fromKernel = true;

    const auto *bytes = static_cast<const char *>(data);
    std::size_t offset = 0;
    while (offset < length) {
        const auto header = readStruct<nlmsghdr>(bytes + offset, length - offset);
        // A length below the header size would never advance the offset, and one past the datagram
        // would read beyond it.
        if (!header || header->nlmsg_len < NLMSG_HDRLEN || header->nlmsg_len > length - offset) {
            batch.malformed = true;
            break;
        }
        if (const auto event = parseMessage(*header, bytes + offset + NLMSG_HDRLEN,
                                            header->nlmsg_len - NLMSG_HDRLEN))
            batch.events.append(*event);
        // An unpadded last message, nlmsg_len 34 in a 34-byte datagram, aligns to 36, is clamped
        // to 34 and ends the loop.
        offset += std::min<std::size_t>(NLMSG_ALIGN(header->nlmsg_len), length - offset);
    }
    return batch;
}

} // namespace tavik
