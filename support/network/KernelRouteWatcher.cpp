/*
 * Keeps a netlink routing socket open, reads its datagrams on the creating thread's event loop and
 * passes parsed events on to the sink. Announced route changes go straight to routeChanged. A dump
 * is requested at start and after any sign of lost messages: overrun, ENOBUFS, truncation, broken
 * framing, a link going down, or an address being removed. The dump rebuilds the whole table in
 * m_dumpedRoutes and hands it to tableDumped. Only one dump runs at a time; requests arriving
 * meanwhile set m_resyncWanted, and finishDump starts the next dump when it is set. Dump replies
 * are told apart from live changes by sequence number and port id.
 */
#include "support/network/KernelRouteWatcher.h"

#include "support/logging/DDLog.h"

#include <QSocketNotifier>
#include <cerrno>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
const int ddLogLevel = tavik::LOG_LEVEL_INFO;
}

namespace tavik {

namespace {

// Room for the largest datagram the kernel sends on this socket (a dump part
// is at most 32 KiB); anything larger arrives truncated and forces a resync.
constexpr std::size_t ReceiveBufferSize = 64 * 1024;

QString interfaceName(int index)
{
    char name[IF_NAMESIZE] = {};
    // A zero or negative index, and an index the system no longer knows, both give an empty name.
    if (index <= 0 || !if_indextoname(unsigned(index), name))
        return {};
    return QString::fromLocal8Bit(name);
}

} // namespace

KernelRouteWatcher::KernelRouteWatcher(Sink sink, Socket socket)
    : m_sink(std::move(sink))
{
    // A failed open skips the dump request too, so m_dumping stays false and the sink hears
    // nothing. With Socket::None the dump is still recorded, leaving m_dumping true and
    // dumpSequence() set for driven batches.
    if (socket == Socket::Open && !openSocket())
        return;
    requestDump();
}

KernelRouteWatcher::~KernelRouteWatcher()
{
    // The notifier is destroyed before the descriptor it watches is closed.
    m_notifier.reset();
    if (m_fd >= 0)
        ::close(m_fd);
}

bool KernelRouteWatcher::openSocket()
{
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) {
        DDLogWarn(QStringLiteral("network watcher: no routing socket (%1); network changes "
                                 "will not be reported")
                      .arg(qt_error_string(errno)));
        return false;
    }
    sockaddr_nl local {};
    local.nl_family = AF_NETLINK;
    // Subscribes to the IPv4 route, link and IPv4 address groups; link and address messages only
    // ever trigger resyncs.
    local.nl_groups = RTMGRP_IPV4_ROUTE | RTMGRP_LINK | RTMGRP_IPV4_IFADDR;
    socklen_t localLength = sizeof(local);
    // Binding with nl_pid 0 lets the kernel choose the port id; getsockname reads it back so that
    // isReplyToDump can recognise replies to this socket's own requests.
    if (::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof(local)) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &localLength) != 0) {
        DDLogWarn(QStringLiteral("network watcher: routing socket refused (%1); network changes "
                                 "will not be reported")
                      .arg(qt_error_string(errno)));
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_buffer.resize(ReceiveBufferSize);
    m_portId = local.nl_pid;
    m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    // With the notifier as the connection's context, the connection ends when the notifier is
    // destroyed.
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(),
                     [this] { readAvailable(); });
    return true;
}

void KernelRouteWatcher::readAvailable()
{
    // Reads until the socket reports EAGAIN, since one activation may cover several datagrams.
    for (;;) {
        sockaddr_nl sender {};
        iovec vector { m_buffer.data(), m_buffer.size() };
        msghdr message {};
        message.msg_name = &sender;
        message.msg_namelen = sizeof(sender);
        message.msg_iov = &vector;
        message.msg_iovlen = 1;
        const ssize_t received = ::recvmsg(m_fd, &message, MSG_DONTWAIT);
        if (received < 0) {
            if (errno == EINTR)
                continue;
            if (errno == ENOBUFS) { // the kernel dropped messages for us
                requestResync();
                continue;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                DDLogVerbose(QStringLiteral("network watcher: read failed (%1)")
                                 .arg(qt_error_string(errno)));
            return;
        }
        // A truncated datagram is dropped unparsed because its tail is lost; the resync dump
        // recovers whatever it carried.
        if (message.msg_flags & MSG_TRUNC) {
            requestResync();
            continue;
        }
        if (message.msg_namelen < sizeof(sender))
            sender = {}; // unknown sender: refused by the parser
        // Only the bytes actually received are parsed, not the whole buffer.
        handleBatch(NetlinkMessageParser::parse(m_buffer.data(), std::size_t(received), sender));
    }
}

void KernelRouteWatcher::requestDump()
{
    // Each dump gets a fresh sequence number, so parts of an abandoned dump no longer pass
    // isReplyToDump. Clearing m_resyncWanted is right because this dump covers any earlier
    // request.
    m_dumpSequence = ++m_lastSequence;
    m_dumping = true;
    m_dumpInterrupted = false;
    m_resyncWanted = false;
    m_dumpedRoutes = {};
    // Without a socket the state above is still set up, which lets handleBatch be driven with
    // made-up replies.
    if (m_fd < 0)
        return;

    struct
    {
        nlmsghdr header;
        rtmsg body;
    } request {};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    request.header.nlmsg_type = RTM_GETROUTE;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = m_dumpSequence;
    // Only IPv4 routes are requested; the zeroed destination address with nl_pid 0 sends the
    // request to the kernel.
    request.body.rtm_family = AF_INET;
    sockaddr_nl kernel {};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(m_fd, &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr *>(&kernel),
                 sizeof(kernel))
        < 0) {
        DDLogVerbose(QStringLiteral("network watcher: route dump not sent (%1)")
                         .arg(qt_error_string(errno)));
        // A failed send leaves no dump running, so the next requestResync starts one afresh.
        m_dumping = false;
    }
}

void KernelRouteWatcher::requestResync()
{
    // One dump at a time per socket; a second request would be refused.
    if (m_dumping)
        m_resyncWanted = true;
    else
        requestDump();
}

bool KernelRouteWatcher::isReplyToDump(const NetlinkEvent &event) const
{
    // Route events failing this test are handled as live changes, and done or failure messages
    // failing it are ignored; replies to an older dump fail it because their sequence differs.
    return m_dumping && event.sequence == m_dumpSequence && event.portId == m_portId;
}

void KernelRouteWatcher::handleBatch(const NetlinkBatch &batch)
{
    // A refused datagram is ignored whole.
    if (!batch.fromKernel)
        return;
    for (const NetlinkEvent &event : batch.events) {
        switch (event.kind) {
        case NetlinkEvent::Kind::Route:
            handleRoute(event);
            break;
        case NetlinkEvent::Kind::RoutesMayHaveGone:
            requestResync();
            break;
        case NetlinkEvent::Kind::DumpDone:
        case NetlinkEvent::Kind::DumpFailed:
            if (isReplyToDump(event))
                finishDump(event);
            break;
        }
    }
    // Events before a framing error are still applied; the resync then corrects whatever was lost
    // after it.
    if (batch.malformed)
        requestResync();
}

void KernelRouteWatcher::handleRoute(const NetlinkEvent &event)
{
    RouteChange change = event.route;
    change.interfaceName = interfaceName(change.interfaceIndex);
    // Dump parts only build the new table and are not passed on as changes. A single part flagged
    // NLM_F_DUMP_INTR marks the whole dump for restart.
    if (isReplyToDump(event)) {
        if (event.flags & NLM_F_DUMP_INTR)
            m_dumpInterrupted = true;
        m_dumpedRoutes.apply(change);
        return;
    }
    // A dump under way may already have passed this route; the change goes
    // into it too so the finished dump does not undo it.
    if (m_dumping)
        m_dumpedRoutes.apply(change);
    if (m_sink.routeChanged)
        m_sink.routeChanged(change);
}

void KernelRouteWatcher::finishDump(const NetlinkEvent &event)
{
    m_dumping = false;
    // A refused dump delivers no table, and it is retried only when a resync was asked for in the
    // meantime.
    if (event.kind == NetlinkEvent::Kind::DumpFailed) {
        DDLogVerbose(QStringLiteral("network watcher: route dump refused (%1)")
                         .arg(qt_error_string(-event.error)));
        if (m_resyncWanted)
            requestDump();
        return;
    }
    // The table changed while the kernel walked it: the parts do not fit.
    if (m_dumpInterrupted || (event.flags & NLM_F_DUMP_INTR)) {
        // Restarting discards the partial table, since requestDump clears m_dumpedRoutes.
        requestDump();
        return;
    }
    // The table stays in m_dumpedRoutes after delivery until the next requestDump clears it.
    if (m_sink.tableDumped)
        m_sink.tableDumped(m_dumpedRoutes);
    if (m_resyncWanted)
        requestDump();
}

} // namespace tavik
