#pragma once

#include "support/network/DefaultRouteTable.h"
#include "support/network/NetlinkMessageParser.h"

#include <QtGlobal>
#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace tavik {

// Reads the kernel's routing socket on the thread that creates it (through
// that thread's event loop) and hands on what it learns: every announced route
// change, and the whole table each time a full dump completes. The first dump
// is the initial state; later ones repair what the kernel drops without a
// message of its own (routes of a link that went down, of a removed address).
class KernelRouteWatcher
{
public:
    struct Sink
    {
        std::function<void(const RouteChange &)> routeChanged;
        std::function<void(const DefaultRouteTable &)> tableDumped;
    };

    enum class Socket { Open, None };

    // With Socket::None nothing is read and dump requests are only recorded,
    // so handleBatch() can be driven with made-up datagrams.
    explicit KernelRouteWatcher(Sink sink, Socket socket = Socket::Open);
    ~KernelRouteWatcher();
    KernelRouteWatcher(const KernelRouteWatcher &) = delete;
    KernelRouteWatcher &operator=(const KernelRouteWatcher &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    bool isDumping() const { return m_dumping; }
    quint32 dumpSequence() const { return m_dumpSequence; }
    quint32 portId() const { return m_portId; }

    void handleBatch(const NetlinkBatch &batch);

private:
    bool openSocket();
    void readAvailable();
    void requestDump();
    void requestResync();
    bool isReplyToDump(const NetlinkEvent &event) const;
    void handleRoute(const NetlinkEvent &event);
    void finishDump(const NetlinkEvent &event);

    Sink m_sink;
    int m_fd = -1;
    quint32 m_portId = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::vector<char> m_buffer;

    quint32 m_lastSequence = 0;
    quint32 m_dumpSequence = 0;
    bool m_dumping = false;
    bool m_dumpInterrupted = false;
    bool m_resyncWanted = false;
    DefaultRouteTable m_dumpedRoutes;
};

} // namespace tavik
