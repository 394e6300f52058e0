/*
 * Appends formatted messages to a log file chosen through the file manager. It rolls the file by
 * size after each write, or by a timer set for rollingFrequency after the file's creation. The
 * work runs on the logging queue: logMessage opens a file on demand, writes, then checks the size,
 * while setters and rollLogFile post their checks there through weak references. Rolling closes
 * the handle, marks the file archived and tells the manager, leaving no current file, so the next
 * message opens or creates one.
 */
#include "support/logging/DDFileLogger.h"

#include "support/logging/DDLog.h"
#include "support/logging/DDLogFileFormatterDefault.h"
#include "support/logging/DDLogFileInfo.h"
#include "support/logging/DDLogFileManagerDefault.h"
#include "support/logging/DDLogMessage.h"
#include "support/logging/DDLogQueue.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tavik {

namespace {
// Far enough for any sensible frequency, near enough not to overflow the clock.
constexpr qint64 LongestTimerMs = qint64(10) * 365 * 24 * 3600 * 1000;
} // namespace

DDFileLogger::DDFileLogger()
    : DDFileLogger(std::make_shared<DDLogFileManagerDefault>())
{ }

// A null manager is replaced by a default one, so m_logFileManager is never null. The default file
// formatter is installed on every construction.
DDFileLogger::DDFileLogger(std::shared_ptr<DDLogFileManagerDefault> logFileManager)
    : m_logFileManager(logFileManager ? std::move(logFileManager)
                                      : std::make_shared<DDLogFileManagerDefault>())
{
    setLogFormatter(std::make_shared<DDLogFileFormatterDefault>());
}

DDFileLogger::~DDFileLogger()
{
    cancelRollingTimer();
    if (m_currentLogFileHandle >= 0) {
        ::fsync(m_currentLogFileHandle);
        ::close(m_currentLogFileHandle);
    }
}

QString DDFileLogger::loggerName() const
{
    return QStringLiteral("cocoa.lumberjack.fileLogger");
}

bool DDFileLogger::canContinueLogFile(bool isArchived, quint64 fileSize, double age,
                                      quint64 maximumFileSize, double rollingFrequency)
{
    // All three conditions must hold. With a 1000-byte maximum and an 86400 s frequency, a
    // 999-byte file that is 3600 s old is continued, while a 1000-byte file or an archived one is
    // not.
    return !isArchived && fileSize < maximumFileSize && age < rollingFrequency;
}

void DDFileLogger::postToLoggingQueue(void (DDFileLogger::*step)())
{
    const std::weak_ptr<DDFileLogger> weakSelf = weak_from_this();
    if (weakSelf.expired()) {
        // Not shared, so nothing would keep it alive for later: run it now.
        DDLog::loggingQueue().runSync([this, step] { (this->*step)(); });
        return;
    }
    // The posted task holds only a weak reference; if the logger is gone by then, the step is
    // dropped.
    DDLog::loggingQueue().post([weakSelf, step] {
        if (const auto self = weakSelf.lock())
            (self.get()->*step)();
    });
}

void DDFileLogger::setMaximumFileSize(quint64 maximumFileSize)
{
    m_maximumFileSize.store(maximumFileSize);
    postToLoggingQueue(&DDFileLogger::maybeRollLogFileDueToSize);
}

void DDFileLogger::setRollingFrequency(double rollingFrequency)
{
    m_rollingFrequency.store(rollingFrequency);
    postToLoggingQueue(&DDFileLogger::maybeRollLogFileDueToAge);
}

void DDFileLogger::rollLogFile()
{
    postToLoggingQueue(&DDFileLogger::rollLogFileNow);
}

std::shared_ptr<DDLogFileInfo> DDFileLogger::currentLogFileInfo()
{
    std::shared_ptr<DDLogFileInfo> info;
    // runSync blocks until the lambda has run, so capturing info by reference is valid.
    DDLog::loggingQueue().runSync([this, &info] { info = currentLogFileInfoOnQueue(); });
    return info;
}

std::shared_ptr<DDLogFileInfo> DDFileLogger::currentLogFileInfoOnQueue()
{
    if (!m_currentLogFileInfo)
        openCurrentLogFile();
    return m_currentLogFileInfo;
}

void DDFileLogger::openCurrentLogFile()
{
    // The first entry is treated as the newest. If it cannot be continued, it is archived once and
    // reported, older files are left alone, and a new file is created below.
    const auto infos = m_logFileManager->sortedLogFileInfos();
    if (!infos.empty()) {
        const auto &newest = infos.front();
        if (canContinueLogFile(newest->isArchived(), newest->fileSize(), newest->age(),
                               maximumFileSize(), rollingFrequency())) {
            m_currentLogFileInfo = newest;
        } else if (!newest->isArchived()) {
            newest->setIsArchived(true);
            m_logFileManager->didArchiveLogFile(newest->filePath());
        }
    }
    if (!m_currentLogFileInfo) {
        const QString path = m_logFileManager->createNewLogFile();
        // An empty path means no file could be created. m_currentLogFileInfo stays null and the
        // caller drops the message.
        if (path.isEmpty())
            return;
        m_currentLogFileInfo
            = DDLogFileInfo::logFileWithPath(path, m_logFileManager->fileSystemSupport());
    }
    // O_APPEND makes every write land at the end of the file. Without O_CREAT, a path that no
    // longer exists fails the open.
    m_currentLogFileHandle = ::open(QFile::encodeName(m_currentLogFileInfo->filePath()).constData(),
                                    O_WRONLY | O_APPEND | O_CLOEXEC);
    if (m_currentLogFileHandle < 0) {
        // Lost, as the message will be; the next message tries again rather
        // than writing into nothing for the rest of the run.
        m_currentLogFileInfo.reset();
        return;
    }
    // The age timer is armed only after a successful open, so a failed open leaves no timer
    // behind.
    scheduleTimerToRollLogFileDueToAge();
}

void DDFileLogger::logMessage(const DDLogMessage &message)
{
    const auto logFormatter = formatter();
    QString text = logFormatter ? logFormatter->formatLogMessage(message) : message.logMsg();
    if (text.isNull())
        return;
    // Guarantees one line per message even when the formatter leaves out the newline.
    if (!text.endsWith(QLatin1Char('\n')))
        text.append(QLatin1Char('\n'));
    if (!currentLogFileInfoOnQueue())
        return;
    // A failed write skips the size check. The message is lost, and the handle stays open for the
    // next one.
    if (writeToCurrentLogFile(text.toUtf8()))
        maybeRollLogFileDueToSize();
}

bool DDFileLogger::writeToCurrentLogFile(const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype remaining = bytes.size();
    // write may store fewer bytes than asked, so the loop continues from where it stopped. Calls
    // interrupted by a signal are retried, and any other error abandons the rest.
    while (remaining > 0) {
        const ssize_t written = ::write(m_currentLogFileHandle, data, size_t(remaining));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        remaining -= written;
    }
    return true;
}

void DDFileLogger::maybeRollLogFileDueToSize()
{
    if (m_currentLogFileHandle < 0)
        return;
    // The end, not the current offset: an append-only handle reads 0 there
    // until its first write, and a continued file may already be full.
    const off_t size = ::lseek(m_currentLogFileHandle, 0, SEEK_END);
    // A failed lseek (-1) never rolls. With the default maximum of 52428800, any write that takes
    // the file to that size or beyond rolls it at once.
    if (size >= 0 && quint64(size) >= maximumFileSize())
        rollLogFileNow();
}

void DDFileLogger::maybeRollLogFileDueToAge()
{
    if (!m_currentLogFileInfo)
        return;
    // Checked again when the timer fires, because the frequency may have changed. If the file is
    // still younger than the frequency, a new timer is set for the remaining time.
    if (m_currentLogFileInfo->age() >= rollingFrequency())
        rollLogFileNow();
    else
        scheduleTimerToRollLogFileDueToAge();
}

void DDFileLogger::scheduleTimerToRollLogFileDueToAge()
{
    cancelRollingTimer();
    if (!m_currentLogFileInfo)
        return;
    const QDateTime created = m_currentLogFileInfo->creationDate();
    const double frequencyMs = rollingFrequency() * 1000.0;
    const qint64 sinceCreation
        = created.isValid() ? created.msecsTo(QDateTime::currentDateTimeUtc()) : 0;
    // The delay is the time left until the file is rollingFrequency old, clamped to
    // 0..LongestTimerMs. For example, a frequency of 86400 s and a file created 86000 s ago give
    // 400000 ms, while an older file gives 0. An invalid creation date counts as just created.
    const qint64 delayMs
        = qint64(std::clamp(frequencyMs - double(sinceCreation), 0.0, double(LongestTimerMs)));
    const std::weak_ptr<DDFileLogger> weakSelf = weak_from_this();
    m_rollingTimer = DDLog::loggingQueue().schedule(
        DDLogQueue::Clock::now() + std::chrono::milliseconds(delayMs), [weakSelf] {
            if (const auto self = weakSelf.lock()) {
                // Cleared first, so the logger no longer holds the id of a timer that has already
                // fired when maybeRollLogFileDueToAge reschedules.
                self->m_rollingTimer = 0;
                self->maybeRollLogFileDueToAge();
            }
        });
}

void DDFileLogger::cancelRollingTimer()
{
    if (m_rollingTimer != 0) {
        DDLog::loggingQueue().cancel(m_rollingTimer);
        m_rollingTimer = 0;
    }
}

void DDFileLogger::rollLogFileNow()
{
    cancelRollingTimer();
    if (m_currentLogFileHandle >= 0) {
        ::fsync(m_currentLogFileHandle);
        ::close(m_currentLogFileHandle);
        m_currentLogFileHandle = -1;
    }
    if (!m_currentLogFileInfo)
        return;
    // Marked archived, this file will not be continued by openCurrentLogFile. After the reset,
    // currentLogFileInfoOnQueue finds no file, and the next message opens or creates one.
    m_currentLogFileInfo->setIsArchived(true);
    m_logFileManager->didRollAndArchiveLogFile(m_currentLogFileInfo->filePath());
    m_currentLogFileInfo.reset();
}

} // namespace tavik
