#pragma once

#include "support/logging/DDLog.h"
#include "support/logging/DDLogMessage.h"
#include "support/logging/DDLogger.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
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

// Leaves no logger installed behind it, whatever the test did.
class LoggingTest : public testing::Test
{
protected:
    void TearDown() override
    {
        DDLog::removeAllLoggers();
        DDLog::flushLog();
    }
};

inline QString readTextFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

} // namespace tavik::test
