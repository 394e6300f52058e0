#pragma once

#include "platform/ThreadRegistry.h"

#include <QString>
#include <functional>
#include <memory>

namespace tavik {

// Runs a controller's blocking steps (its service calls) on registry workers
// and continues on the main thread, in order, so the window keeps drawing
// while a send waits for its services. Each step is bracketed by
// "networkActivityStart" and "networkActivityStop" (object: `activityName`).
// A result that arrives after quitting began, or after the owner is gone,
// is dropped.
class BlockingSteps
{
public:
    BlockingSteps(ThreadRegistry &threads, QString activityName);
    ~BlockingSteps();
    BlockingSteps(const BlockingSteps &) = delete;
    BlockingSteps &operator=(const BlockingSteps &) = delete;

    // Main thread. `work` runs on a worker and must not touch the owner;
    // `then` runs on the main thread with its result.
    template<typename Result>
    void run(std::function<Result()> work, std::function<void(Result)> then)
    {
        auto result = std::make_shared<Result>();
        start([work = std::move(work), result] { *result = work(); },
              [then = std::move(then), result] { then(std::move(*result)); });
    }

    // For work whose continuation needs nothing (a keychain deletion, say).
    void runDetached(std::function<void()> work);

private:
    void start(std::function<void()> work, std::function<void()> then);

    ThreadRegistry &m_threads;
    const QString m_activityName;
    std::shared_ptr<bool> m_alive;
};

} // namespace tavik
