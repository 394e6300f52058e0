#pragma once

#include "platform/Paths.h"
#include "support/logging/DDFileLogger.h"
#include "support/logging/DDLogFileInfo.h"
#include "support/logging/DDLogFileManagerDefault.h"
#include "tests/support/logging/LoggingTestSupport.h"

#include <QDir>
#include <QRegularExpression>
#include <fcntl.h>
#include <ostream>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace tavik::test {

struct FileSystemMode
{
    const char *name;
    LogFileSystemSupport support;
};

// Names the mode in test listings.
inline void PrintTo(const FileSystemMode &mode, std::ostream *out)
{
    *out << mode.name;
}

// Whether `directory` keeps user extended attributes and birth times, so
// the real path can be tested (it is skipped where it cannot).
inline bool folderHasAttributesAndBirthTime(const QString &directory)
{
    const QByteArray probe = QFile::encodeName(directory + QStringLiteral("/xattr-probe"));
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    const bool attributes = ::setxattr(probe.constData(), "user.probe", "", 0, 0) == 0;
    struct statx info = {};
    const bool birthTime = statx(AT_FDCWD, probe.constData(), 0, STATX_BTIME, &info) == 0
        && (info.stx_mask & STATX_BTIME);
    ::unlink(probe.constData());
    return attributes && birthTime;
}

// A file logger over the test's own log folder, run through DDLog as the
// program runs it, once with the file system's attributes and birth times
// and once with the in-process fallback.
class FileLoggerTest : public LoggingTest, public testing::WithParamInterface<FileSystemMode>
{
protected:
    void SetUp() override
    {
        m_manager = std::make_shared<DDLogFileManagerDefault>();
        m_manager->setFileSystemSupport(GetParam().support);
        m_dir = m_manager->logsDirectory();
        if (GetParam().support.extendedAttributes && !folderHasAttributesAndBirthTime(m_dir))
            GTEST_SKIP() << "the temporary folder keeps no extended attributes or birth times";
    }

    std::shared_ptr<DDFileLogger> install(quint64 maximumFileSize = 1 << 20,
                                          double rollingFrequency = 3600)
    {
        auto logger = std::make_shared<DDFileLogger>(m_manager);
        logger->setMaximumFileSize(maximumFileSize);
        logger->setRollingFrequency(rollingFrequency);
        DDLog::addLogger(logger);
        return logger;
    }

    static void log(const QString &text)
    {
        const int ddLogLevel = LOG_LEVEL_INFO;
        DDLogInfo(text);
    }

    QString writeFile(const QString &name, const QByteArray &content)
    {
        const QString path = QDir(m_dir).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    bool isArchived(const QString &path) const
    {
        return DDLogFileInfo(path, GetParam().support).isArchived();
    }

    bool hasArchivedAttribute(const QString &path) const
    {
        return ::getxattr(QFile::encodeName(path).constData(), DDLogFileInfo::ArchivedAttributeName,
                          nullptr, 0)
            >= 0;
    }

    // Messages of a log file, timestamps removed.
    static QStringList messagesIn(const QString &path)
    {
        static const QRegularExpression stamp(
            QStringLiteral("^\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2}:\\d{3}  "));
        QStringList messages;
        const QStringList lines = readTextFile(path).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString &line : lines) {
            const auto match = stamp.match(line);
            messages.append(match.hasMatch() ? line.mid(match.capturedLength()) : line);
        }
        return messages;
    }

    std::shared_ptr<DDLogFileManagerDefault> m_manager;
    QString m_dir;
};

inline const FileSystemMode FileSystemModes[] = {
    { "attributes", { true, true } },
    { "fallback", { false, false } },
};

inline std::string fileSystemModeName(const testing::TestParamInfo<FileSystemMode> &info)
{
    return info.param.name;
}

// Every line's length in a log file: 23 for the time, 2 blanks, the text, "\n".
constexpr qsizetype LineOverhead = 26;

} // namespace tavik::test
