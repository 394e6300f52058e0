/*
 * Checks the default log-file manager and the file info it hands out: the naming rule, the
 * folder's location and permissions, error reporting, pruning of old files, and the archive mark.
 * The archive tests run once per file-system mode, like the file-logger tests.
 */
#include "support/logging/DDLogFileManagerDefault.h"
#include "tests/common/TestSupport.h"
#include "tests/support/logging/FileLoggerTestSupport.h"

#include <QFileInfo>

using namespace tavik;
using namespace tavik::test;

namespace {

// The rule, as the cases fix it: "log-" in exactly that case, then six upper-case hex digits.
// Anything may follow the digits.
TEST(DDLogFileManagerDefault, logFileNameRule)
{
    const struct
    {
        const char *name;
        bool isLogFile;
    } cases[] = {
        { "log-0A1B2C.txt", true },
        { "log-ABCDEF", true }, // ten characters are enough
        { "log-123456-anything", true },
        { "log-ABCDE", false }, // too short
        { "log-abcdef.txt", false }, // lower case
        { "log-12345.txt", false },
        { "log-12G456.txt", false },
        { "Log-123456.txt", false },
        { "xlog-123456.txt", false },
        { "", false },
    };
    for (const auto &c : cases)
        EXPECT_EQ(DDLogFileManagerDefault::isLogFileName(QString::fromUtf8(c.name)), c.isLogFile)
            << c.name;
}

TEST(DDLogFileManagerDefault, newFilesAreOwnerOnlyInAnOwnerOnlyFolderUnderTheStateFolder)
{
    // A default manager puts its folder under testHome()'s state folder. New files are named
    // "log-" plus six upper-case hex digits plus ".txt".
    DDLogFileManagerDefault manager;
    EXPECT_EQ(manager.logsDirectory(), testHome() + QStringLiteral("/.local/state/Tavik/Logs"));
    const QString path = manager.createNewLogFile();
    ASSERT_FALSE(path.isEmpty());
    EXPECT_TRUE(DDLogFileManagerDefault::isLogFileName(QFileInfo(path).fileName()));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^log-[0-9A-F]{6}\\.txt$"))
                    .match(QFileInfo(path).fileName())
                    .hasMatch());

    // Compares only the permission bits. If stat fails, the mode stays zero and the check fails.
    const auto mode = [](const QString &p) {
        struct stat info = {};
        ::stat(QFile::encodeName(p).constData(), &info);
        return info.st_mode & 0777;
    };
    EXPECT_EQ(mode(path), 0600u);
    EXPECT_EQ(mode(manager.logsDirectory()), 0700u);
    // The parent state folder must also be owner-only, not just the Logs folder.
    EXPECT_EQ(mode(testHome() + QStringLiteral("/.local/state/Tavik")), 0700u);
}

TEST(DDLogFileManagerDefault, folderThatCannotBeCreatedIsReportedOnStandardError)
{
    // A regular file sits where a folder is needed, so no Logs folder can be created beneath it.
    QFile blocker(testHome() + QStringLiteral("/blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    DDLogFileManagerDefault manager(blocker.fileName() + QStringLiteral("/Logs"));
    testing::internal::CaptureStderr();
    const QString path = manager.createNewLogFile();
    const std::string error = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(path.isEmpty());
    // Matches the error text exactly as the code prints it, including its
    // "DDFileLogManagerDefault" prefix.
    EXPECT_NE(error.find("DDFileLogManagerDefault: Error creating logsDirectory: "),
              std::string::npos);
}

TEST(DDLogFileManagerDefault, pruningKeepsTheNewestArchivedFilesAndTheCurrentOne)
{
    DDLogFileManagerDefault manager(testHome() + QStringLiteral("/logs"));
    // Allows two archived files besides the current one.
    manager.setMaximumNumberOfLogFiles(2);
    QStringList created;
    for (int i = 0; i < 4; ++i) {
        // Prepending keeps the list newest first, the same order sortedLogFilePaths uses.
        created.prepend(manager.createNewLogFile());
        DDLogFileInfo(created.front()).setIsArchived(true);
    }
    created.prepend(manager.createNewLogFile()); // the current one, unarchived
    // The current file and the two newest archived files remain, that is, the first three entries.
    // The two oldest archived files are no longer listed.
    EXPECT_EQ(manager.sortedLogFilePaths(), created.mid(0, 3));
}

class DDLogFileInfoArchive : public FileLoggerTest
{
};

TEST_P(DDLogFileInfoArchive, markSurvivesInANewInfoAndCanBeTakenOff)
{
    const QString path = m_manager->createNewLogFile();
    // A fresh info for a new file starts unarchived.
    DDLogFileInfo info(path, GetParam().support);
    EXPECT_FALSE(info.isArchived());
    info.setIsArchived(true);
    // isArchived builds a new info for the path, so the mark must be stored with the file, not
    // only in this object.
    EXPECT_TRUE(isArchived(path));
    EXPECT_EQ(hasArchivedAttribute(path), GetParam().support.extendedAttributes);
    info.setIsArchived(false);
    EXPECT_FALSE(isArchived(path));
    EXPECT_FALSE(hasArchivedAttribute(path));
}

TEST_P(DDLogFileInfoArchive, renameKeepsTheMarkAndForgetsCachedValues)
{
    const QString path = m_manager->createNewLogFile();
    DDLogFileInfo info(path, GetParam().support);
    info.setIsArchived(true);
    // Reads the size before the rename, so any cached value exists that the rename must then drop.
    EXPECT_EQ(info.fileSize(), 0u);
    info.renameFile(QStringLiteral("log-FFFFFF.txt"));
    EXPECT_EQ(info.filePath(), QDir(m_dir).filePath(QStringLiteral("log-FFFFFF.txt")));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(info.isArchived());
    // The creation date stays valid after the rename, and the age stays under an hour because the
    // file was just made.
    EXPECT_TRUE(info.creationDate().isValid());
    EXPECT_LT(info.age(), 3600.0);
    // The description must name every one of these fields.
    for (const char *key : { "filePath", "fileName", "fileAttributes", "creationDate",
                             "modificationDate", "fileSize", "age", "isArchived" })
        EXPECT_TRUE(info.description().contains(QLatin1String(key))) << key;
}

TEST_P(DDLogFileInfoArchive, olderFilesCountAsArchivedWhenTheFileSystemCannotSay)
{
    const QString older = writeFile(QStringLiteral("log-111111.txt"), "a\n");
    const QString newer = writeFile(QStringLiteral("log-222222.txt"), "b\n");
    // Only the modification time is moved back an hour. Both files are still created now.
    const QDateTime hourAgo = QDateTime::currentDateTime().addSecs(-3600);
    QFile olderFile(older);
    ASSERT_TRUE(olderFile.open(QIODevice::ReadWrite));
    ASSERT_TRUE(olderFile.setFileTime(hourAgo, QFileDevice::FileModificationTime));
    olderFile.close();

    const auto infos = m_manager->sortedLogFileInfos();
    ASSERT_EQ(infos.size(), 2u);
    // With birth times, both files are equally new and neither carries a mark. Only the newer name
    // is checked to come first.
    if (GetParam().support.birthTime) {
        // Birth times decide, and neither file carries the mark.
        EXPECT_EQ(infos[0]->filePath(), newer);
        EXPECT_FALSE(infos[1]->isArchived());
    } else {
        // Modification times decide; all but the newest count as archived.
        EXPECT_EQ(infos[0]->filePath(), newer);
        EXPECT_EQ(infos[1]->filePath(), older);
        EXPECT_FALSE(infos[0]->isArchived());
        EXPECT_TRUE(infos[1]->isArchived());
        // Without a birth time, the newest file's age is unknown and reported as infinity.
        EXPECT_EQ(infos[0]->age(), std::numeric_limits<double>::infinity());
    }
}

INSTANTIATE_TEST_SUITE_P(FileSystems, DDLogFileInfoArchive, testing::ValuesIn(FileSystemModes),
                         fileSystemModeName);

} // namespace
