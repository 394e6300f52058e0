#pragma once

#include <QString>

namespace tavik {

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

class DDLog
{
public:
    // Queues one message for every installed logger. A null message logs
    // nothing. Call through the DDLog* macros, which test the level first.
    static void log(bool asynchronous, int level, int flag, int context, const char *file,
                    const char *function, int line, const QString &message);
};

} // namespace tavik

// Every source file that logs declares its own level in scope, e.g.
//   namespace { const int ddLogLevel = tavik::LOG_LEVEL_INFO; }
// The level test runs before the message expression is evaluated, so a
// disabled message costs no formatting.
#define DD_LOG_MAYBE(lvl, flg, msg)                                                       \
    do {                                                                                  \
        if ((lvl) & (flg))                                                                \
            ::tavik::DDLog::log(true, (lvl), (flg), 0, __FILE__, __func__, __LINE__, (msg)); \
    } while (0)

#define DDLogError(msg) DD_LOG_MAYBE(ddLogLevel, ::tavik::LOG_FLAG_ERROR, msg)
#define DDLogWarn(msg) DD_LOG_MAYBE(ddLogLevel, ::tavik::LOG_FLAG_WARN, msg)
#define DDLogInfo(msg) DD_LOG_MAYBE(ddLogLevel, ::tavik::LOG_FLAG_INFO, msg)
#define DDLogVerbose(msg) DD_LOG_MAYBE(ddLogLevel, ::tavik::LOG_FLAG_VERBOSE, msg)
