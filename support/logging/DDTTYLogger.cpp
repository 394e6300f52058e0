/*
 * Writes each log message as one line to standard error, and only when standard error was a
 * terminal when the logger was built. The constructor is private, so sharedInstance hands out the
 * one object, which is never deleted. lineForMessage builds the text, and logMessage adds a
 * newline and writes the UTF-8 bytes until all are out.
 */
#include "support/logging/DDTTYLogger.h"

#include "support/logging/DDLogFileFormatterDefault.h"
#include "support/logging/DDLogFormatter.h"
#include "support/logging/DDLogMessage.h"

#include <cerrno>
#include <unistd.h>

namespace tavik {

namespace {
// Program name as the C library knows it, so it works before and after the
// application object.
QString processName()
{
    return QString::fromLocal8Bit(program_invocation_short_name);
}
} // namespace

DDTTYLogger::DDTTYLogger()
    : m_isaTTY(::isatty(STDERR_FILENO) == 1)
    , m_processName(processName())
    , m_processID(::getpid())
{ }

std::shared_ptr<DDTTYLogger> DDTTYLogger::sharedInstance()
{
    // Never destroyed: it may still be installed while static objects go.
    static auto *instance = new std::shared_ptr<DDTTYLogger>(new DDTTYLogger);
    return *instance;
}

QString DDTTYLogger::loggerName() const
{
    return QStringLiteral("cocoa.lumberjack.ttyLogger");
}

QString DDTTYLogger::lineForMessage(const DDLogMessage &message) const
{
    if (const auto logFormatter = formatter())
        return logFormatter->formatLogMessage(message);
    QString timestamp = DDLogFileFormatterDefault::formatTimestamp(message.timestamp());
    // Turns the separators after the year and month into dashes, for the yyyy-MM-dd form.
    timestamp.replace(4, 1, QLatin1Char('-')).replace(7, 1, QLatin1Char('-'));
    return QStringLiteral("%1 %2[%3:%4] %5")
        .arg(timestamp, m_processName, QString::number(m_processID), message.threadID(),
             message.logMsg());
}

void DDTTYLogger::logMessage(const DDLogMessage &message)
{
    // Checked once at construction: a later redirection of standard error is not noticed.
    if (!m_isaTTY)
        return;
    QString line = lineForMessage(message);
    // A formatter that answers a null string drops the message.
    if (line.isNull())
        return;
    line.append(QLatin1Char('\n'));
    const QByteArray bytes = line.toUtf8();
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written
            = ::write(STDERR_FILENO, bytes.constData() + done, size_t(bytes.size() - done));
        // An interrupted write wrote nothing, so it is simply retried.
        if (written < 0 && errno == EINTR)
            continue;
        // Any other error, or a write of zero bytes, drops the rest of the line.
        if (written <= 0)
            return;
        done += written;
    }
}

} // namespace tavik
