/*
 * Assembles netlink datagrams in a QByteArray for the parser tests. A message starts with begin(),
 * which writes an nlmsghdr and remembers its offset. body() and attribute() then append the fixed
 * part and rtattr records, each padded to four bytes. end() writes the byte count since that
 * offset into nlmsg_len, the header's first field. Several begin()/end() pairs in one builder give
 * one datagram holding several messages, and the free helpers supply a default IPv4 route header,
 * a complete default-route message and a sender address that passes as the kernel.
 */
#pragma once

#include <QByteArray>
#include <cstring>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

namespace tavik::test {

// Builds routing-socket datagrams byte by byte, the way the kernel lays them
// out, so that tests can also cut or corrupt them.
class NetlinkBuilder
{
public:
    // Starts a message; its length is filled in by end().
    NetlinkBuilder &begin(quint16 type, quint16 flags = 0, quint32 sequence = 0, quint32 portId = 0)
    {
        // Remembered so that end() knows where this message's header starts, even after earlier
        // messages in the same buffer.
        m_start = m_bytes.size();
        nlmsghdr header {};
        header.nlmsg_type = type;
        header.nlmsg_flags = flags;
        header.nlmsg_seq = sequence;
        header.nlmsg_pid = portId;
        append(&header, sizeof(header));
        return *this;
    }

    template<typename T> NetlinkBuilder &body(const T &value)
    {
        append(&value, sizeof(value));
        pad();
        return *this;
    }

    NetlinkBuilder &attribute(quint16 type, const void *payload, int size)
    {
        rtattr header {};
        header.rta_type = type;
        // rta_len counts the header and payload but not the padding: a 2-byte payload gives 6,
        // followed by 2 zero bytes from pad().
        header.rta_len = quint16(RTA_LENGTH(size));
        append(&header, sizeof(header));
        append(payload, size);
        pad();
        return *this;
    }

    template<typename T> NetlinkBuilder &attribute(quint16 type, const T &value)
    {
        return attribute(type, &value, sizeof(value));
    }

    NetlinkBuilder &end()
    {
        // Includes any padding that body() or attribute() added, so a finished message ends
        // aligned and the next begin() starts on a four-byte boundary.
        const quint32 length = quint32(m_bytes.size() - m_start);
        std::memcpy(m_bytes.data() + m_start, &length, sizeof(length));
        return *this;
    }

    // Raw bytes, for lying lengths and nested records.
    NetlinkBuilder &append(const void *data, qsizetype size)
    {
        m_bytes.append(static_cast<const char *>(data), size);
        return *this;
    }

    NetlinkBuilder &pad()
    {
        // Aligns the whole buffer, not the current message; the two agree only while every earlier
        // part left the buffer aligned.
        while (m_bytes.size() % 4)
            m_bytes.append('\0');
        return *this;
    }

    qsizetype size() const { return m_bytes.size(); }
    QByteArray bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
    qsizetype m_start = 0;
};

inline rtmsg routeHeader(quint8 table = RT_TABLE_MAIN, quint8 destinationLength = 0,
                         quint8 type = RTN_UNICAST)
{
    rtmsg message {};
    message.rtm_family = AF_INET;
    message.rtm_table = table;
    // Destination length 0 is what makes this a default route.
    message.rtm_dst_len = destinationLength;
    message.rtm_type = type;
    message.rtm_protocol = RTPROT_DHCP;
    message.rtm_scope = RT_SCOPE_UNIVERSE;
    return message;
}

inline const unsigned char routerBytes[4] = { 192, 168, 1, 1 };

// A complete default route via 192.168.1.1 on interface `index`.
inline NetlinkBuilder &defaultRouteMessage(NetlinkBuilder &builder, quint16 type, int index,
                                           quint32 priority, quint32 sequence = 0,
                                           quint32 portId = 0, quint16 flags = 0)
{
    // Totals 60 bytes: the 16-byte header, the 12-byte rtmsg, then four 8-byte attributes, each a
    // 4-byte rtattr plus a 4-byte payload.
    return builder.begin(type, flags, sequence, portId)
        .body(routeHeader())
        .attribute(RTA_TABLE, quint32(RT_TABLE_MAIN))
        .attribute(RTA_GATEWAY, routerBytes, 4)
        .attribute(RTA_OIF, qint32(index))
        .attribute(RTA_PRIORITY, priority)
        .end();
}

inline sockaddr_nl kernelSender()
{
    // nl_pid stays 0, the kernel's port, so the parser takes this address as the kernel.
    sockaddr_nl sender {};
    sender.nl_family = AF_NETLINK;
    return sender;
}

} // namespace tavik::test
