#pragma once

#include "support/network/DefaultRouteTable.h"

#include <QList>
#include <cstddef>

struct sockaddr_nl;

namespace tavik {

// One message of a routing-socket datagram that the watcher acts on.
struct NetlinkEvent
{
    enum class Kind {
        Route, // a route was added or removed (`route`)
        // The kernel may have dropped routes without announcing each one: a
        // link went down or away, or an IPv4 address was removed (`linkIndex`
        // names the interface), or the socket overran.
        RoutesMayHaveGone,
        DumpDone, // end of a multi-part reply
        DumpFailed, // an error answer to a request (`error`, a negative errno)
    };

    Kind kind = Kind::Route;
    quint32 sequence = 0; // nlmsg_seq
    quint32 portId = 0; // nlmsg_pid: the requester a reply belongs to
    quint16 flags = 0; // nlmsg_flags
    RouteChange route;
    int linkIndex = 0;
    int error = 0;
};

struct NetlinkBatch
{
    bool fromKernel = false; // false: refused, `events` is empty
    bool malformed = false; // framing broke off; `events` holds what came before
    QList<NetlinkEvent> events;
};

// Reads one datagram of a NETLINK_ROUTE socket. Every length in it is checked
// before it is used, so a short or lying message cannot make the reader leave
// the buffer; a message whose own body is malformed is skipped whole.
// Datagrams from anyone but the kernel (port 0) are refused: any local
// process can send to our port, and forged routes must not move the state.
class NetlinkMessageParser
{
public:
    static NetlinkBatch parse(const void *data, std::size_t length, const sockaddr_nl &sender);
};

} // namespace tavik
