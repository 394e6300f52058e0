#pragma once

#include "support/logging/DDAbstractLogger.h"

#include <QString>
#include <atomic>
#include <memory>

namespace tavik {

class DDLogFileInfo;
class DDLogFileManagerDefault;

// Writes each message as one line to the current log file and starts a new
// file by size (right after the write that reaches the maximum) or by age
// (rollingFrequency after the file's creation). Runs on the logging thread;
// the size, frequency and roll calls are safe from any thread.
class DDFileLogger : public DDAbstractLogger, public std::enable_shared_from_this<DDFileLogger>
{
public:
    static constexpr quint64 DefaultMaximumFileSize = 52428800;
    static constexpr double DefaultRollingFrequency = 86400.0;

    DDFileLogger();
    explicit DDFileLogger(std::shared_ptr<DDLogFileManagerDefault> logFileManager);
    ~DDFileLogger() override;

    QString loggerName() const override;

    quint64 maximumFileSize() const { return m_maximumFileSize.load(); }
    void setMaximumFileSize(quint64 maximumFileSize);
    double rollingFrequency() const { return m_rollingFrequency.load(); }
    void setRollingFrequency(double rollingFrequency);

    std::shared_ptr<DDLogFileManagerDefault> logFileManager() const { return m_logFileManager; }

    // Queues a roll of the current file; the next message starts a new one.
    void rollLogFile();

    // The file being written, opened (or chosen and created) on first use;
    // null when no file can be created. From another thread this waits for
    // the logging thread.
    std::shared_ptr<DDLogFileInfo> currentLogFileInfo();

    void logMessage(const DDLogMessage &message) override;

    // Whether the newest file found at start is still the one to write to.
    static bool canContinueLogFile(bool isArchived, quint64 fileSize, double age,
                                   quint64 maximumFileSize, double rollingFrequency);

private:
    std::shared_ptr<DDLogFileInfo> currentLogFileInfoOnQueue();
    void openCurrentLogFile();
    bool writeToCurrentLogFile(const QByteArray &bytes);
    void rollLogFileNow();
    void maybeRollLogFileDueToSize();
    void maybeRollLogFileDueToAge();
    void scheduleTimerToRollLogFileDueToAge();
    void cancelRollingTimer();
    // Runs `step` on the logging thread while this logger still exists.
    void postToLoggingQueue(void (DDFileLogger::*step)());

    const std::shared_ptr<DDLogFileManagerDefault> m_logFileManager;
    std::atomic<quint64> m_maximumFileSize { DefaultMaximumFileSize };
    std::atomic<double> m_rollingFrequency { DefaultRollingFrequency };

    // Logging thread only.
    std::shared_ptr<DDLogFileInfo> m_currentLogFileInfo;
    int m_currentLogFileHandle = -1;
    quint64 m_rollingTimer = 0;
};

} // namespace tavik
