#pragma once

#include "support/logging/DDLogFileInfo.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace tavik {

// Names, lists and prunes the log files of one folder. Only names that pass
// isLogFileName are ever listed or deleted, so other files in the folder are
// safe. Thread-safe.
class DDLogFileManagerDefault : public std::enable_shared_from_this<DDLogFileManagerDefault>
{
public:
    using LogFileInfos = std::vector<std::shared_ptr<DDLogFileInfo>>;

    static constexpr uint DefaultMaximumNumberOfLogFiles = 5;

    // An empty path means the program's log folder.
    explicit DDLogFileManagerDefault(const QString &logsDirectory = QString());
    virtual ~DDLogFileManagerDefault() = default;

    // Created (owner-only, with its parents) when missing.
    QString logsDirectory() const;

    QStringList unsortedLogFilePaths() const;
    QStringList unsortedLogFileNames() const;
    LogFileInfos unsortedLogFileInfos() const;
    // Newest first, by creation date; by modification date where a file's
    // creation date is unknown. Where the file system cannot hold the
    // archived mark, every file but the newest counts as archived.
    QStringList sortedLogFilePaths() const;
    QStringList sortedLogFileNames() const;
    LogFileInfos sortedLogFileInfos() const;

    // Creates an empty file under a fresh name and prunes the old ones;
    // answers its path, or an empty string when no file could be created.
    QString createNewLogFile();
    // Keeps maximumNumberOfLogFiles archived files besides the one being
    // written and deletes the rest.
    void deleteOldLogFiles();

    uint maximumNumberOfLogFiles() const { return m_maximumNumberOfLogFiles.load(); }
    // Prunes on the logging thread when the number changes.
    void setMaximumNumberOfLogFiles(uint maximumNumberOfLogFiles);

    LogFileSystemSupport fileSystemSupport() const;
    void setFileSystemSupport(LogFileSystemSupport support);

    // Called by the file logger; for subclasses that want to know.
    virtual void didArchiveLogFile(const QString &logFilePath) { Q_UNUSED(logFilePath) }
    virtual void didRollAndArchiveLogFile(const QString &logFilePath) { Q_UNUSED(logFilePath) }

    // "log-" followed by six upper-case hexadecimal digits, then anything.
    static bool isLogFileName(const QString &fileName);
    static QString newLogFileName();

private:
    const QString m_logsDirectory;
    std::atomic<uint> m_maximumNumberOfLogFiles { DefaultMaximumNumberOfLogFiles };
    mutable std::mutex m_supportMutex;
    LogFileSystemSupport m_support;
};

} // namespace tavik
