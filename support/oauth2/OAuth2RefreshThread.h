#pragma once

#include <functional>

namespace tavik {

// The one thread on which token refreshes run: a worker of the thread
// registry with an event loop of its own, started on first use and stopped
// with the other threads at quit.
//
// A refresh serves signings from every thread. Run on the thread that
// happened to ask first, its reply would be lost as soon as that thread
// stopped serving its event loop (a worker that ended, say), and every later
// signing would wait behind it for ever.
class OAuth2RefreshThread
{
public:
    OAuth2RefreshThread() = delete;

    // Queues `fn` for the refresh thread, starting the thread when none
    // runs. False, and `fn` never runs, when no thread can be had (the
    // program is quitting). Work queued just before a stop still runs as
    // the thread winds down.
    static bool post(std::function<void()> fn);
};

} // namespace tavik
