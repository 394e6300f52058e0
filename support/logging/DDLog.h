#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace tavik {

class DDLogger;
class DDLogMessage;
class DDLogQueue;

// A flag names the kind of one message; a level is a mask of flags.
enum : int {
    LOG_FLAG_ERROR = 1,
    LOG_FLAG_WARN = 2,
    LOG_FLAG_INFO = 4,
    LOG_FLAG_VERBOSE = 8,
};

enum : int {
    LOG_LEVEL_OFF = 0,
    LOG_LEVEL_ERROR = LOG_FLAG_ERROR,
    LOG_LEVEL_WARN = LOG_LEVEL_ERROR | LOG_FLAG_WARN,
    LOG_LEVEL_INFO = LOG_LEVEL_WARN | LOG_FLAG_INFO, // 7, the normal level
    LOG_LEVEL_VERBOSE = LOG_LEVEL_INFO | LOG_FLAG_VERBOSE, // 15
};

// The process-wide entry point. Messages go onto one serial logging thread,
// which hands each one to every installed logger, in installation order,
// before it takes the next. Logger list changes and flushes run on the same
// thread, so loggers see a consistent list and need no locks for their state.
class DDLog
{
public:
    // Queues one message for every installed logger. A null message logs
    // nothing. Call through the DDLog* macros, which test the level first.
    static void log(bool asynchronous, int level, int flag, int context, const char *file,
                    const char *function, int line, const QString &message);

    // At most 1,000 messages wait or are being delivered at once; a caller
    // that finds that many blocks until one has been delivered.
    static void queueLogMessage(std::shared_ptr<const DDLogMessage> message, bool asynchronously);

    // Queued onto the logging thread; a null logger is ignored, and so is a
    // logger that is already installed.
    static void addLogger(std::shared_ptr<DDLogger> logger);
    static void removeLogger(std::shared_ptr<DDLogger> logger);
    static void removeAllLoggers();

    // Returns once every message queued before the call has been written and
    // every logger has been flushed.
    static void flushLog();

    // Drains the queue and stops the logging thread; messages logged after
    // this are delivered on the caller's thread, so none is lost on the way
    // out. Runs by itself at process exit; the application calls it when it
    // quits. Also flushes when the application object announces aboutToQuit.
    static void shutdown();

    static DDLogQueue &loggingQueue();

    // Levels are per source file (ddLogLevel); this exists for callers that
    // set a global level and has no effect.
    static void setLogLevel(int level);

    // Per-class levels, for a class that registers a getter and a setter for
    // its own level. Nothing in the program registers one today.
    static void registerClass(const QString &className, std::function<int()> logLevel,
                              std::function<void(int)> setLogLevel);
    static QStringList registeredClassNames();
    // All bits set for a class that has not registered.
    static int logLevelForClassWithName(const QString &className);
    static void setLogLevelForClassWithName(int level, const QString &className);
};

} // namespace tavik

// Every source file that logs declares its own level in scope, e.g.
//   namespace { const int ddLogLevel = tavik::LOG_LEVEL_INFO; }
// The level test runs before the message expression is evaluated, so a
// disabled message costs no formatting.
#define DD_LOG_MAYBE(lvl, flg, msg)                                                                \
    do {                                                                                           \
        if ((lvl) & (flg))                                                                         \
            ::tavik::DDLog::log(true, (lvl), (flg), 0, __FILE__, __func__, __LINE__, (msg));       \
    } while (0)

#define DDLogError(msg) DD_LOG_MAYBE(ddLogLevel, ::tavik::LOG_FLAG_ERROR, msg)
#define DDLogWarn(msg) DD_LOG_MAYBE(ddLogLevel, ::tavik::LOG_FLAG_WARN, msg)
#define DDLogInfo(msg) DD_LOG_MAYBE(ddLogLevel, ::tavik::LOG_FLAG_INFO, msg)
#define DDLogVerbose(msg) DD_LOG_MAYBE(ddLogLevel, ::tavik::LOG_FLAG_VERBOSE, msg)
