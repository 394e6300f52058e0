#pragma once

#include <functional>

namespace tavik {

// Waiting on the calling thread without blocking its event loop: the
// asynchronous classes call back through that loop, so a thread that waits
// for them must keep serving it.
class EventLoopWait
{
public:
    EventLoopWait() = delete;

    // Runs the calling thread's event loop until `done()` holds or `seconds`
    // have passed (none for 0 or less); true when `done()` held. `done()` is
    // looked at after every event and at least every millisecond, so a
    // condition that changes on another thread without posting here is seen
    // too.
    static bool until(const std::function<bool()> &done, double seconds);
};

} // namespace tavik
