/*
 * Log calls wrap the text in a DDLogMessage and hand it to the single logging queue, either posted
 * or run synchronously; delivery calls each installed logger in install order. The logger list is
 * touched only on that queue, so add and remove are posted tasks that take effect after messages
 * already queued. flushLog and shutdown flush synchronously. The queue is created on first use and
 * registers an exit handler that flushes and stops it. Per-class levels live in a separate
 * mutex-guarded map of getter and setter callbacks.
 */
#include "support/logging/DDLog.h"

#include "support/logging/DDLogMessage.h"
#include "support/logging/DDLogQueue.h"
#include "support/logging/DDLogger.h"

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

namespace tavik {

namespace {

// Touched only on the logging queue.
std::vector<std::shared_ptr<DDLogger>> &installedLoggers()
{
    // Never deleted, so the list outlives static destruction.
    static auto *loggers = new std::vector<std::shared_ptr<DDLogger>>;
    return *loggers;
}

void deliver(const DDLogMessage &message)
{
    for (const auto &logger : installedLoggers())
        logger->logMessage(message);
}

void flushInstalledLoggers()
{
    for (const auto &logger : installedLoggers())
        logger->flush();
}

// Flushing when the application quits. The hook is made on first use once an
// application object exists; an application that starts logging earlier gets
// it with its first addLogger or flushLog after the object is created.
void connectQuitHook()
{
    static std::atomic<bool> connected { false };
    // A fast path once the hook exists; the acquire load pairs with the release store below.
    if (connected.load(std::memory_order_acquire))
        return;
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    QCoreApplication *app = QCoreApplication::instance();
    // The second check under the mutex keeps two threads from connecting twice. With no
    // application object yet, nothing is stored and a later call tries again.
    if (connected.load() || !app)
        return;
    QObject::connect(app, &QCoreApplication::aboutToQuit, [] { DDLog::flushLog(); });
    connected.store(true, std::memory_order_release);
}

struct ClassLevel
{
    std::function<int()> logLevel;
    std::function<void(int)> setLogLevel;
};

std::mutex &classLevelsMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::map<QString, ClassLevel> &classLevels()
{
    static std::map<QString, ClassLevel> levels;
    return levels;
}

} // namespace

DDLogQueue &DDLog::loggingQueue()
{
    // Never destroyed: static destructors may still log. The exit handler
    // drains it and stops the thread instead.
    static DDLogQueue *queue = [] {
        auto *q = new DDLogQueue;
        // Registered once, by the call that creates the queue.
        std::atexit([] { DDLog::shutdown(); });
        return q;
    }();
    return *queue;
}

void DDLog::log(bool asynchronous, int level, int flag, int context, const char *file,
                const char *function, int line, const QString &message)
{
    // A null message is dropped; an empty but non-null one is still logged.
    if (message.isNull())
        return;
    queueLogMessage(
        std::make_shared<const DDLogMessage>(message, level, flag, context, file, function, line),
        asynchronous);
}

void DDLog::queueLogMessage(std::shared_ptr<const DDLogMessage> message, bool asynchronously)
{
    if (!message)
        return;
    DDLogQueue &queue = loggingQueue();
    if (asynchronously)
        queue.postMessage([message] { deliver(*message); });
    else
        queue.runSync([&message] { deliver(*message); });
}

void DDLog::addLogger(std::shared_ptr<DDLogger> logger)
{
    if (!logger)
        return;
    connectQuitHook();
    loggingQueue().post([logger] {
        auto &loggers = installedLoggers();
        // Adding a logger that is already installed does nothing, so didAddLogger runs once per
        // install.
        if (std::find(loggers.begin(), loggers.end(), logger) != loggers.end())
            return;
        loggers.push_back(logger);
        logger->didAddLogger();
    });
}

void DDLog::removeLogger(std::shared_ptr<DDLogger> logger)
{
    if (!logger)
        return;
    loggingQueue().post([logger] {
        auto &loggers = installedLoggers();
        const auto found = std::find(loggers.begin(), loggers.end(), logger);
        if (found == loggers.end())
            return;
        // The logger is told before it is erased. Removing a logger that is not installed does
        // nothing.
        logger->willRemoveLogger();
        loggers.erase(found);
    });
}

void DDLog::removeAllLoggers()
{
    loggingQueue().post([] {
        auto &loggers = installedLoggers();
        // Each logger gets willRemoveLogger before the list is cleared.
        for (const auto &logger : loggers)
            logger->willRemoveLogger();
        loggers.clear();
    });
}

void DDLog::flushLog()
{
    connectQuitHook();
    loggingQueue().runSync(flushInstalledLoggers);
}

void DDLog::shutdown()
{
    // No quit hook here: this also runs at exit, when the application object
    // is gone.
    loggingQueue().runSync(flushInstalledLoggers);
    // Flushing runs first, while the queue can still run tasks.
    loggingQueue().shutdown();
}

void DDLog::setLogLevel(int level)
{
    Q_UNUSED(level)
}

void DDLog::registerClass(const QString &className, std::function<int()> logLevel,
                          std::function<void(int)> setLogLevel)
{
    // Registration needs both callbacks. Registering the same name again replaces the earlier
    // pair.
    if (!logLevel || !setLogLevel)
        return;
    std::lock_guard lock(classLevelsMutex());
    classLevels()[className] = ClassLevel { std::move(logLevel), std::move(setLogLevel) };
}

QStringList DDLog::registeredClassNames()
{
    std::lock_guard lock(classLevelsMutex());
    QStringList names;
    // std::map keeps its keys sorted, so the names come back in QString order.
    for (const auto &entry : classLevels())
        names.append(entry.first);
    return names;
}

int DDLog::logLevelForClassWithName(const QString &className)
{
    std::lock_guard lock(classLevelsMutex());
    const auto found = classLevels().find(className);
    // Returns -1 for an unknown class. The getter runs with the mutex held, so it must not call
    // back into these functions.
    return found == classLevels().end() ? -1 : found->second.logLevel();
}

void DDLog::setLogLevelForClassWithName(int level, const QString &className)
{
    std::lock_guard lock(classLevelsMutex());
    const auto found = classLevels().find(className);
    // Unknown class names are ignored.
    if (found != classLevels().end())
        found->second.setLogLevel(level);
}

} // namespace tavik
