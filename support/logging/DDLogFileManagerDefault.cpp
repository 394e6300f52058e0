/*
 * Manages the log folder: makes fresh names of "log-" plus six upper-case hex digits, lists only
 * names matching that pattern, and deletes the oldest beyond a limit. Listing runs names, then
 * paths, then DDLogFileInfo objects; sortedLogFileInfos orders them newest first and presumes all
 * but the newest archived. createNewLogFile claims a name with O_EXCL and then prunes. The limit
 * is atomic, and the file-system support flags sit behind a mutex.
 */
#include "support/logging/DDLogFileManagerDefault.h"

#include "platform/Paths.h"
#include "support/logging/DDLog.h"
#include "support/logging/DDLogQueue.h"
#include "support/logging/LogFileMemory.h"

#include <QDir>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavik {

namespace {
// Bounds the retries when a drawn name is already taken; each draw picks one of 16^6 = 16,777,216
// names.
constexpr int MaximumNameDraws = 100;
} // namespace

DDLogFileManagerDefault::DDLogFileManagerDefault(const QString &logsDirectory)
    : m_logsDirectory(logsDirectory.isEmpty() ? Paths::logs() : QDir::cleanPath(logsDirectory))
{ }

QString DDLogFileManagerDefault::logsDirectory() const
{
    int error = 0;
    // Every listing and creation goes through here, so a missing folder is made first; a failure
    // is only reported, and the path is still returned.
    if (!QFileInfo(m_logsDirectory).isDir() && !Paths::makeOwnerOnlyPath(m_logsDirectory, &error)) {
        // Not through DDLog: this runs inside the file logger.
        std::fprintf(stderr, "DDFileLogManagerDefault: Error creating logsDirectory: %s: %s\n",
                     qPrintable(m_logsDirectory), std::strerror(error));
    }
    return m_logsDirectory;
}

bool DDLogFileManagerDefault::isLogFileName(const QString &fileName)
{
    // The length test makes indexes 4 through 9 exist; e.g. log-A1B2C3.txt passes, while
    // log-a1b2c3.txt fails on the lower-case a.
    if (!fileName.startsWith(QLatin1String("log-")) || fileName.size() < 10)
        return false;
    static const QString hexDigits = QStringLiteral("0123456789ABCDEF");
    for (qsizetype i = 4; i < 10; ++i) {
        if (!hexDigits.contains(fileName.at(i)))
            return false;
    }
    return true;
}

QString DDLogFileManagerDefault::newLogFileName()
{
    // The first eight characters of a UUID's text are hexadecimal digits, so after toUpper the six
    // taken here always pass isLogFileName.
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return QStringLiteral("log-%1.txt").arg(uuid.left(6));
}

QStringList DDLogFileManagerDefault::unsortedLogFileNames() const
{
    QStringList names;
    const QStringList entries
        = QDir(logsDirectory()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : entries) {
        if (isLogFileName(name))
            names.append(name);
    }
    return names;
}

QStringList DDLogFileManagerDefault::unsortedLogFilePaths() const
{
    const QDir directory(m_logsDirectory);
    QStringList paths;
    for (const QString &name : unsortedLogFileNames())
        paths.append(directory.filePath(name));
    return paths;
}

DDLogFileManagerDefault::LogFileInfos DDLogFileManagerDefault::unsortedLogFileInfos() const
{
    const LogFileSystemSupport support = fileSystemSupport();
    LogFileInfos infos;
    for (const QString &path : unsortedLogFilePaths())
        infos.push_back(DDLogFileInfo::logFileWithPath(path, support));
    return infos;
}

DDLogFileManagerDefault::LogFileInfos DDLogFileManagerDefault::sortedLogFileInfos() const
{
    LogFileInfos infos = unsortedLogFileInfos();
    // A single file of unknown creation date switches the whole sort to modification dates, so
    // every pair is compared by the same rule.
    const bool allCreationDatesKnown
        = std::all_of(infos.begin(), infos.end(),
                      [](const auto &info) { return info->creationDate().isValid(); });
    std::sort(infos.begin(), infos.end(), [allCreationDatesKnown](const auto &a, const auto &b) {
        return allCreationDatesKnown ? DDLogFileInfo::reverseCompareByCreationDate(*a, *b)
                                     : DDLogFileInfo::reverseCompareByModificationDate(*a, *b);
    });
    // Index 0 is the newest and is left alone; the presumption only matters where isArchived falls
    // back to memory.
    for (size_t i = 1; i < infos.size(); ++i)
        infos[i]->setPresumedArchived(true);
    return infos;
}

QStringList DDLogFileManagerDefault::sortedLogFilePaths() const
{
    QStringList paths;
    for (const auto &info : sortedLogFileInfos())
        paths.append(info->filePath());
    return paths;
}

QStringList DDLogFileManagerDefault::sortedLogFileNames() const
{
    QStringList names;
    for (const auto &info : sortedLogFileInfos())
        names.append(info->fileName());
    return names;
}

QString DDLogFileManagerDefault::createNewLogFile()
{
    const QDir directory(logsDirectory());
    for (int draw = 0; draw < MaximumNameDraws; ++draw) {
        const QString path = directory.filePath(newLogFileName());
        // O_EXCL makes "is the name free" and "take it" one step.
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return QString();
        }
        ::close(fd);
        // Recorded before pruning, so the new file has a known creation date and sorts first even
        // without birth-time support.
        LogFileMemory::rememberCreated(path, QDateTime::currentDateTimeUtc());
        deleteOldLogFiles();
        return path;
    }
    return QString();
}

void DDLogFileManagerDefault::deleteOldLogFiles()
{
    LogFileInfos infos = sortedLogFileInfos();
    if (infos.empty())
        return;
    // An unarchived newest file is the one being written: it does not count.
    size_t first = infos.front()->isArchived() ? 0 : 1;
    const size_t keep = maximumNumberOfLogFiles();
    for (size_t i = first + keep; i < infos.size(); ++i) {
        const QString path = infos[i]->filePath();
        ::unlink(QFile::encodeName(path).constData());
        LogFileMemory::forget(path);
    }
}

void DDLogFileManagerDefault::setMaximumNumberOfLogFiles(uint maximumNumberOfLogFiles)
{
    // exchange stores the new value and returns the old one in one step; an unchanged limit prunes
    // nothing.
    if (m_maximumNumberOfLogFiles.exchange(maximumNumberOfLogFiles) == maximumNumberOfLogFiles)
        return;
    // Pruning touches the files the logger may be writing, so it takes its
    // turn on the logging thread.
    const std::weak_ptr<DDLogFileManagerDefault> weakSelf = weak_from_this();
    if (weakSelf.expired()) {
        // Not shared, so nothing keeps it alive for later: prune now.
        DDLog::loggingQueue().runSync([this] { deleteOldLogFiles(); });
        return;
    }
    // The posted task holds only a weak pointer, so a manager destroyed before the task runs is
    // skipped rather than kept alive.
    DDLog::loggingQueue().post([weakSelf] {
        if (const auto self = weakSelf.lock())
            self->deleteOldLogFiles();
    });
}

LogFileSystemSupport DDLogFileManagerDefault::fileSystemSupport() const
{
    std::lock_guard lock(m_supportMutex);
    return m_support;
}

void DDLogFileManagerDefault::setFileSystemSupport(LogFileSystemSupport support)
{
    std::lock_guard lock(m_supportMutex);
    m_support = support;
}

} // namespace tavik
