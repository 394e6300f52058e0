#pragma once

#include <functional>

class QObject;

namespace tavik {

// The one way to hand work to the main thread (the thread of the
// QCoreApplication, which runs the event loop).
class MainThread
{
public:
    MainThread() = delete;

    static bool isMainThread();

    // Runs `fn` on the main thread and waits for it; inline when called on
    // the main thread. Once quitting has begun it returns at once without
    // running `fn`, and a call already waiting gives up: its `fn` then never
    // runs (one that has already started is waited for). Answers whether
    // `fn` ran.
    static bool runSync(const std::function<void()> &fn);

    // Queues `fn` for the main thread's event loop, never inline.
    static void post(std::function<void()> fn);
    // The same for work on `context`, a main-thread object: dropped when the
    // object is destroyed before the loop comes to it.
    static void post(QObject *context, std::function<void()> fn);
    static void postDelayed(int ms, std::function<void()> fn);

    // Quit has begun: the main thread may stop serving its event loop, so
    // nobody may wait for it any more. Begins by itself when the
    // application's event loop ends (aboutToQuit), when the application
    // object is destroyed, and when the program's ThreadRegistry goes at
    // exit, whichever comes first.
    static void beginQuitting();
    static bool isQuitting();

    // Tests only: quitting is process-wide, and each test starts afresh.
    static void resetQuittingForTests();
};

} // namespace tavik
