#pragma once

#include "platform/ThreadRegistry.h"

#include <QString>
#include <atomic>
#include <functional>
#include <memory>

namespace tavik {

// Starts a flow's service calls on workers and counts those still running,
// so that the window (and tests) can tell when every flow has ended. The
// count is shared with the workers: it outlives its owner.
class WorkerFlows
{
public:
    bool start(const QString &name, std::function<void()> work)
    {
        auto running = m_running;
        ++*running;
        const bool started = ThreadRegistry::instance().startWorker(name, [running, work] {
            work();
            --*running;
        });
        if (!started)
            --*running;
        return started;
    }
    bool isIdle() const { return m_running->load() == 0; }

private:
    std::shared_ptr<std::atomic<int>> m_running = std::make_shared<std::atomic<int>>(0);
};

} // namespace tavik
