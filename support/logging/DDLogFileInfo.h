#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

namespace tavik {

// Which file-system features the log files may rely on. Both are tried when
// on and fall back by themselves where the file system lacks them; tests
// switch them off to take the fallback on any file system.
struct LogFileSystemSupport
{
    bool extendedAttributes = true;
    bool birthTime = true;
};

// One log file on disk. Values are read from the file system once and cached
// until reset(). Not shared between threads: the file logger uses its infos
// on the logging thread, other readers make their own.
class DDLogFileInfo
{
public:
    // Linux keeps user attributes in the "user." namespace; the value is empty.
    static constexpr const char *ArchivedAttributeName = "user.lumberjack.log.archived";

    explicit DDLogFileInfo(const QString &filePath, LogFileSystemSupport support = {});
    static std::shared_ptr<DDLogFileInfo> logFileWithPath(const QString &filePath,
                                                          LogFileSystemSupport support = {});

    QString filePath() const { return m_filePath; }
    QString fileName() const;
    QVariantMap fileAttributes() const;
    // Invalid when neither the file system nor this process knows it.
    QDateTime creationDate() const;
    QDateTime modificationDate() const;
    quint64 fileSize() const;
    // Seconds since creationDate; infinite when the creation date is unknown,
    // so that a file of unknown age is never taken for a young one.
    double age() const;

    bool isArchived() const;
    void setIsArchived(bool archived);
    // Where the file system cannot hold the archived mark, a file that is not
    // the newest in its folder counts as archived.
    void setPresumedArchived(bool presumed) { m_presumedArchived = presumed; }

    void renameFile(const QString &newFileName);
    void reset();

    bool isEqual(const DDLogFileInfo &other) const { return m_filePath == other.m_filePath; }
    bool operator==(const DDLogFileInfo &other) const { return isEqual(other); }
    // True when `a` sorts before `b`: later dates first.
    static bool reverseCompareByCreationDate(const DDLogFileInfo &a, const DDLogFileInfo &b);
    static bool reverseCompareByModificationDate(const DDLogFileInfo &a, const DDLogFileInfo &b);

    QString description() const;

private:
    struct Stat
    {
        QDateTime creationDate;
        QDateTime modificationDate;
        quint64 fileSize = 0;
        uint permissions = 0;
    };
    const Stat &stat() const;
    bool archivedMarkInMemory() const;

    QString m_filePath;
    LogFileSystemSupport m_support;
    bool m_presumedArchived = false;
    mutable std::optional<Stat> m_stat;
    mutable std::optional<bool> m_archived;
};

} // namespace tavik
