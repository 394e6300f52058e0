/*
 * Reads and caches what the log files need to know about one file on disk: dates, size,
 * permissions and the archived mark. stat() runs one statx call and caches a Stat, and isArchived
 * caches its answer; reset() drops both caches, and renameFile calls it after moving the file. The
 * archived mark lives in an extended attribute, with LogFileMemory standing in where the file
 * system has no attributes or no birth time. The comparators sort newest first and break date ties
 * through LogFileMemory's creation serial, then the path.
 */
#include "support/logging/DDLogFileInfo.h"

#include "support/logging/LogFileMemory.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace tavik {

namespace {
// Milliseconds from the statx seconds and nanoseconds, read as UTC; e.g. tv_sec 10 and tv_nsec
// 250000000 give 10250 ms.
QDateTime fromStatxTime(const struct statx_timestamp &t)
{
    return QDateTime::fromMSecsSinceEpoch(t.tv_sec * 1000 + t.tv_nsec / 1000000, Qt::UTC);
}

bool isUnsupported(int error)
{
    return error == ENOTSUP || error == EOPNOTSUPP;
}

// Where dates tie (files made within one clock tick), the one this process
// created later comes first, then the name decides so the order is stable.
bool reverseCompareTie(const DDLogFileInfo &a, const DDLogFileInfo &b)
{
    const quint64 serialA = LogFileMemory::creationSerial(a.filePath());
    const quint64 serialB = LogFileMemory::creationSerial(b.filePath());
    if (serialA != serialB)
        return serialA > serialB;
    // Paths also compare in reverse when the serials match, so the order stays total and stable.
    return a.filePath() > b.filePath();
}
} // namespace

DDLogFileInfo::DDLogFileInfo(const QString &filePath, LogFileSystemSupport support)
    : m_filePath(filePath)
    , m_support(support)
{ }

std::shared_ptr<DDLogFileInfo> DDLogFileInfo::logFileWithPath(const QString &filePath,
                                                              LogFileSystemSupport support)
{
    return std::make_shared<DDLogFileInfo>(filePath, support);
}

QString DDLogFileInfo::fileName() const
{
    return QFileInfo(m_filePath).fileName();
}

const DDLogFileInfo::Stat &DDLogFileInfo::stat() const
{
    // Cached after the first call, even a failed one: a missing file keeps size zero and invalid
    // dates until reset().
    if (m_stat)
        return *m_stat;
    Stat result;
    struct statx buffer = {};
    const QByteArray path = QFile::encodeName(m_filePath);
    // STATX_BTIME is only a request; the kernel reports in stx_mask whether the birth time was
    // filled, so the mask is checked before use.
    if (statx(AT_FDCWD, path.constData(), 0, STATX_BASIC_STATS | STATX_BTIME, &buffer) == 0) {
        if (m_support.birthTime && (buffer.stx_mask & STATX_BTIME))
            result.creationDate = fromStatxTime(buffer.stx_btime);
        result.modificationDate = fromStatxTime(buffer.stx_mtime);
        result.fileSize = buffer.stx_size;
        // Keeps the permission, set-id and sticky bits; the file-type bits are masked off.
        result.permissions = buffer.stx_mode & 07777;
    }
    // When statx fails or gives no birth time, the date LogFileMemory holds for the path is used,
    // such as the one createNewLogFile recorded; that may still be invalid.
    if (!result.creationDate.isValid())
        result.creationDate = LogFileMemory::creationDate(m_filePath);
    m_stat = result;
    return *m_stat;
}

QVariantMap DDLogFileInfo::fileAttributes() const
{
    const Stat &s = stat();
    return {
        { QStringLiteral("fileSize"), s.fileSize },
        { QStringLiteral("creationDate"), s.creationDate },
        { QStringLiteral("modificationDate"), s.modificationDate },
        { QStringLiteral("posixPermissions"), s.permissions },
    };
}

QDateTime DDLogFileInfo::creationDate() const
{
    return stat().creationDate;
}

QDateTime DDLogFileInfo::modificationDate() const
{
    return stat().modificationDate;
}

quint64 DDLogFileInfo::fileSize() const
{
    return stat().fileSize;
}

double DDLogFileInfo::age() const
{
    const QDateTime created = creationDate();
    if (!created.isValid())
        return std::numeric_limits<double>::infinity();
    return created.msecsTo(QDateTime::currentDateTimeUtc()) / 1000.0;
}

bool DDLogFileInfo::archivedMarkInMemory() const
{
    // Either the in-memory mark or the presumption set by sortedLogFileInfos makes the file count
    // as archived.
    return LogFileMemory::wasArchived(m_filePath) || m_presumedArchived;
}

bool DDLogFileInfo::isArchived() const
{
    if (m_archived)
        return *m_archived;
    bool archived = false;
    if (m_support.extendedAttributes) {
        const QByteArray path = QFile::encodeName(m_filePath);
        // Only existence matters: with a null buffer and size zero, getxattr answers the value's
        // length, zero for the empty value, or -1 on error.
        const ssize_t result = getxattr(path.constData(), ArchivedAttributeName, nullptr, 0);
        // ENODATA or any other failure that is not "unsupported" leaves the file unarchived; only
        // an unsupported file system falls back to memory.
        if (result >= 0)
            archived = true;
        else if (isUnsupported(errno))
            archived = archivedMarkInMemory();
    } else {
        archived = archivedMarkInMemory();
    }
    m_archived = archived;
    return archived;
}

void DDLogFileInfo::setIsArchived(bool archived)
{
    // The cache is set first, so isArchived answers the new value even when writing the attribute
    // fails.
    m_archived = archived;
    if (!archived)
        m_presumedArchived = false;
    const QByteArray path = QFile::encodeName(m_filePath);
    if (m_support.extendedAttributes) {
        const int result = archived ? setxattr(path.constData(), ArchivedAttributeName, "", 0, 0)
                                    : removexattr(path.constData(), ArchivedAttributeName);
        if (result == 0) {
            LogFileMemory::setArchived(m_filePath, archived);
            return;
        }
        const int error = errno;
        if (!isUnsupported(error)) {
            if (archived) {
                std::fprintf(stderr, "DDLogFileInfo: setxattr(%s, %s): error = %i\n",
                             ArchivedAttributeName, qPrintable(fileName()), error);
            } else if (error != ENODATA) {
                std::fprintf(stderr, "DDLogFileInfo: removexattr(%s, %s): error = %i\n",
                             ArchivedAttributeName, qPrintable(fileName()), error);
            }
        }
    }
    // Reached on any attribute failure or without attribute support, so the mark is at least
    // remembered in this process.
    LogFileMemory::setArchived(m_filePath, archived);
}

void DDLogFileInfo::renameFile(const QString &newFileName)
{
    const QString newPath = QFileInfo(m_filePath).dir().filePath(newFileName);
    if (std::rename(QFile::encodeName(m_filePath).constData(),
                    QFile::encodeName(newPath).constData())
        != 0) {
        std::fprintf(stderr, "DDLogFileInfo: Error renaming file (%s): %s\n",
                     qPrintable(fileName()), std::strerror(errno));
    }
    // LogFileMemory and the stored path move to the new name even when rename failed, and the
    // caches are dropped so the next read stats the new path.
    LogFileMemory::renamed(m_filePath, newPath);
    m_filePath = newPath;
    reset();
}

void DDLogFileInfo::reset()
{
    m_stat.reset();
    m_archived.reset();
}

bool DDLogFileInfo::reverseCompareByCreationDate(const DDLogFileInfo &a, const DDLogFileInfo &b)
{
    const QDateTime dateA = a.creationDate();
    const QDateTime dateB = b.creationDate();
    if (dateA != dateB)
        return dateA > dateB;
    return reverseCompareTie(a, b);
}

bool DDLogFileInfo::reverseCompareByModificationDate(const DDLogFileInfo &a, const DDLogFileInfo &b)
{
    const QDateTime dateA = a.modificationDate();
    const QDateTime dateB = b.modificationDate();
    if (dateA != dateB)
        return dateA > dateB;
    return reverseCompareTie(a, b);
}

QString DDLogFileInfo::description() const
{
    const auto date = [](const QDateTime &d) {
        return d.isValid() ? d.toString(Qt::ISODateWithMs) : QStringLiteral("(unknown)");
    };
    QStringList attributes;
    const QVariantMap attrs = fileAttributes();
    for (auto it = attrs.cbegin(); it != attrs.cend(); ++it) {
        const QString value = it.value().typeId() == QMetaType::QDateTime
            ? date(it.value().toDateTime())
            : it.value().toString();
        attributes.append(QStringLiteral("%1 = %2").arg(it.key(), value));
    }
    return QStringLiteral("{\n    filePath = %1;\n    fileName = %2;\n    fileAttributes = {%3};\n"
                          "    creationDate = %4;\n    modificationDate = %5;\n    fileSize = %6;\n"
                          "    age = %7;\n    isArchived = %8;\n}")
        .arg(m_filePath, fileName(), attributes.join(QStringLiteral("; ")), date(creationDate()),
             date(modificationDate()), QString::number(fileSize()), QString::number(age()),
             isArchived() ? QStringLiteral("YES") : QStringLiteral("NO"));
}

} // namespace tavik
