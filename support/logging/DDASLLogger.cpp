/*
 * Forwards formatted log messages to syslog, with a priority chosen from the message flag. The
 * syslog connection is opened when the single shared instance is built and closed when it is
 * destroyed.
 */
#include "support/logging/DDASLLogger.h"

#include "support/logging/DDLog.h"
#include "support/logging/DDLogFormatter.h"
#include "support/logging/DDLogMessage.h"

#include <cerrno>
#include <syslog.h>

namespace tavik {

DDASLLogger::DDASLLogger()
    : m_ident(program_invocation_short_name)
{
    openlog(m_ident.constData(), LOG_PID, LOG_USER);
}

DDASLLogger::~DDASLLogger()
{
    closelog();
}

std::shared_ptr<DDASLLogger> DDASLLogger::sharedInstance()
{
    // The holder is never deleted, so the instance is not destroyed at exit.
    static auto *instance = new std::shared_ptr<DDASLLogger>(new DDASLLogger);
    return *instance;
}

QString DDASLLogger::loggerName() const
{
    return QStringLiteral("cocoa.lumberjack.aslLogger");
}

int DDASLLogger::priorityForFlag(int flag)
{
    switch (flag) {
    case LOG_FLAG_ERROR:
        return LOG_ERR;
    case LOG_FLAG_WARN:
        return LOG_WARNING;
    case LOG_FLAG_INFO:
        return LOG_INFO;
    // Flags other than error, warn and info, including combined flags, fall to LOG_DEBUG.
    default:
        return LOG_DEBUG;
    }
}

void DDASLLogger::logMessage(const DDLogMessage &message)
{
    const auto logFormatter = formatter();
    const QString text = logFormatter ? logFormatter->formatLogMessage(message) : message.logMsg();
    // A null text, from the formatter or the raw message, drops the message.
    if (text.isNull())
        return;
    // The text is an argument, never the format.
    syslog(priorityForFlag(message.logFlag()), "%s", text.toUtf8().constData());
}

} // namespace tavik
