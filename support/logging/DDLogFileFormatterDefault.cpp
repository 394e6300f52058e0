/*
 * Formats a log-file line from the message's timestamp and text, building the local-time stamp
 * with localtime_r and snprintf.
 */
#include "support/logging/DDLogFileFormatterDefault.h"

#include "support/logging/DDLogMessage.h"

#include <cstdio>
#include <ctime>

namespace tavik {

QString DDLogFileFormatterDefault::formatTimestamp(const QDateTime &timestamp)
{
    const qint64 msecs = timestamp.toMSecsSinceEpoch();
    // Whole seconds go to localtime_r and the remainder fills the millisecond field; e.g.
    // 1700000000123 ms gives second 1700000000 and millisecond 123.
    const std::time_t seconds = static_cast<std::time_t>(msecs / 1000);
    struct tm local = {};
    localtime_r(&seconds, &local);
    char text[64];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d:%03d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(msecs % 1000));
    return QString::fromLatin1(text);
}

QString DDLogFileFormatterDefault::formatLogMessage(const DDLogMessage &message) const
{
    return formatTimestamp(message.timestamp()) + QLatin1String("  ") + message.logMsg();
}

} // namespace tavik
