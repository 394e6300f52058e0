#pragma once

// For test programs that link the logging library: what the code under test
// logs, captured so that a test can check a warning was given.
#include "support/logging/DDLog.h"
#include "support/logging/DDLogMessage.h"
#include "support/logging/DDLogger.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>
#include <vector>

namespace tavik::test {

// Remembers what it was given, in order.
class CapturingLogger : public DDLogger
{
public:
    struct Entry
    {
        QString text;
        int flag;
        QString fileName;
        QString methodName;
        QString threadID;
    };

    void logMessage(const DDLogMessage &message) override
    {
        std::lock_guard lock(m_mutex);
        m_entries.push_back({ message.logMsg(), message.logFlag(), message.fileName(),
                              message.methodName(), message.threadID() });
    }

    std::vector<Entry> entries() const
    {
        std::lock_guard lock(m_mutex);
        return m_entries;
    }

    QStringList texts() const
    {
        QStringList result;
        for (const Entry &entry : entries())
            result.append(entry.text);
        return result;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

// Captures everything logged while it lives.
class LogCapture
{
public:
    LogCapture() { DDLog::addLogger(m_logger); }
    ~LogCapture()
    {
        DDLog::removeLogger(m_logger);
        DDLog::flushLog();
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    // What has been logged so far, each message delivered first.
    QStringList texts() const
    {
        DDLog::flushLog();
        return m_logger->texts();
    }

    // The messages with the given flag (LOG_FLAG_WARN, ...).
    QStringList texts(int flag) const
    {
        DDLog::flushLog();
        QStringList result;
        for (const CapturingLogger::Entry &entry : m_logger->entries()) {
            if (entry.flag == flag)
                result.append(entry.text);
        }
        return result;
    }

private:
    std::shared_ptr<CapturingLogger> m_logger = std::make_shared<CapturingLogger>();
};

} // namespace tavik::test
