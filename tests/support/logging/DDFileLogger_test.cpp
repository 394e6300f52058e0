/*
 * Checks how the file logger decides to reuse or roll a log file, the line format it writes, and
 * how many files it keeps, by driving real loggers through DDLog into the test's log folder. Each
 * parameterized test runs once per entry of FileSystemModes: with extended attributes and birth
 * times, and with the in-process fallback. Tests write with log() and call DDLog::flushLog()
 * before reading files back. They judge files by their content through messagesIn.
 * sortedLogFilePaths lists the newest file first, so index 0 is the current file and the last
 * entry is the oldest.
 */
#include "support/logging/DDFileLogger.h"
#include "support/logging/DDLogFileFormatterDefault.h"
#include "tests/common/TestSupport.h"
#include "tests/support/logging/FileLoggerTestSupport.h"

using namespace tavik;
using namespace tavik::test;

namespace {

// Adds a content-based lookup for tests where the current file may change under them, such as the
// timed roll.
class DDFileLoggerRolling : public FileLoggerTest
{
protected:
    // The log file whose messages include `message`; empty when none does.
    QString fileHolding(const QString &message) const
    {
        // The list is walked newest first, so if several files hold the message, the newest one is
        // returned.
        for (const QString &path : m_manager->sortedLogFilePaths()) {
            if (messagesIn(path).contains(message))
                return path;
        }
        // Callers assert that the result is not empty before they use it as a path.
        return QString();
    }
};

// Calls the decision with a maximum size of 100 and a rolling frequency of 60. A file is reused
// only when it is unarchived, its size is strictly below 100 and its age is strictly below 60. So
// 99 bytes at 59.9 seconds reuses the file, but 100 bytes or exactly 60 seconds does not. An
// infinite age, meaning unknown, never reuses.
TEST(DDFileLoggerDecision, newestFileIsReusedOnlyWhenUnarchivedSmallAndYoung)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        bool archived;
        quint64 size;
        double age;
        bool reuse;
    } cases[] = {
        { false, 0, 0, true },    { false, 99, 59.9, true },
        { true, 0, 0, false },    { false, 100, 0, false }, // at the maximum
        { false, 150, 0, false }, { false, 0, 60, false }, // exactly as old as the frequency
        { false, 0, inf, false }, // unknown age
    };
    for (const auto &c : cases) {
        // The table rows have no names, so the trace labels each failure with its three inputs.
        SCOPED_TRACE(testing::Message() << c.archived << " " << c.size << " " << c.age);
        EXPECT_EQ(DDFileLogger::canContinueLogFile(c.archived, c.size, c.age, 100, 60.0), c.reuse);
    }
}

TEST(DDLogFileFormatterDefault, lineIsLocalTimeTwoBlanksAndMessage)
{
    // The time is built in local time and handed to the message as UTC. The formatter must convert
    // it back to local time, and 12 ms must print as "012".
    const QDateTime when(QDate(2024, 3, 5), QTime(7, 8, 9, 12), Qt::LocalTime);
    const DDLogMessage message(QStringLiteral("Grüße"), 7, 4, 0, __FILE__, __func__, __LINE__,
                               when.toUTC());
    EXPECT_EQ(DDLogFileFormatterDefault().formatLogMessage(message),
              QStringLiteral("2024/03/05 07:08:09:012  Grüße"));
}

// Of the three messages, one already ends in a line feed and one is not ASCII. The file must still
// hold exactly three lines, with no doubled line feed.
TEST_P(DDFileLoggerRolling, writesOneUtf8LinePerMessageAddingALineFeedOnlyWhenMissing)
{
    auto logger = install();
    log(QStringLiteral("plain"));
    log(QStringLiteral("ends in a line feed\n"));
    log(QStringLiteral("Grüße ✓"));
    DDLog::flushLog();
    const QString path = logger->currentLogFileInfo()->filePath();
    const QString content = readTextFile(path);
    // The {3} group and both anchors allow exactly three stamped lines and nothing before, between
    // or after them.
    static const QRegularExpression format(
        QStringLiteral("^(\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2}:\\d{3}  ([^\\n]*)\\n){3}$"));
    EXPECT_TRUE(format.match(content).hasMatch()) << qPrintable(content);
    EXPECT_EQ(messagesIn(path),
              (QStringList { "plain", "ends in a line feed", QStringLiteral("Grüße ✓") }));
    // Checks the raw bytes, not decoded text, to prove the non-ASCII message is stored as UTF-8
    // and followed by a single line feed.
    QFile raw(path);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_TRUE(raw.readAll().contains(QStringLiteral("Grüße ✓\n").toUtf8()));
}

TEST_P(DDFileLoggerRolling, newestFileIsAppendedToWhenYoungSmallAndUnarchived)
{
    // The name fits the log-file naming rule, so the manager counts this file as the newest log
    // file.
    const QString existing = writeFile(QStringLiteral("log-0A1B2C.txt"), "earlier\n");
    auto logger = install();
    log(QStringLiteral("later"));
    DDLog::flushLog();
    // A birth time makes the freshly written file young, so it is reused and the new line follows
    // the old one.
    if (GetParam().support.birthTime) {
        EXPECT_EQ(logger->currentLogFileInfo()->filePath(), existing);
        EXPECT_EQ(messagesIn(existing), (QStringList { "earlier", "later" }));
    } else {
        // Without a birth time its age is unknown, and an unknown age is too old.
        EXPECT_NE(logger->currentLogFileInfo()->filePath(), existing);
        EXPECT_TRUE(isArchived(existing));
        EXPECT_EQ(messagesIn(existing), QStringList { "earlier" });
    }
}

TEST_P(DDFileLoggerRolling, tooLargeNewestFileIsArchivedAndANewOneStarted)
{
    // 200 bytes under a maximum of 200 is not strictly below the maximum, so the file cannot be
    // continued.
    const QString existing = writeFile(QStringLiteral("log-0A1B2C.txt"), QByteArray(200, 'x'));
    auto logger = install(200);
    log(QStringLiteral("fresh"));
    DDLog::flushLog();
    const QString current = logger->currentLogFileInfo()->filePath();
    EXPECT_NE(current, existing);
    EXPECT_EQ(messagesIn(current), QStringList { "fresh" });
    EXPECT_TRUE(isArchived(existing));
    EXPECT_FALSE(isArchived(current));
    // The mark is stored as an extended attribute only in the attributes mode.
    EXPECT_EQ(hasArchivedAttribute(existing), GetParam().support.extendedAttributes);
    EXPECT_EQ(m_manager->sortedLogFilePaths(), (QStringList { current, existing }));
}

TEST_P(DDFileLoggerRolling, writeThatReachesTheLimitStaysInTheOldFileWhichThenRolls)
{
    const QString first = QStringLiteral("first");
    const QString second = QStringLiteral("second");
    // The limit is sized so that two whole lines fill it exactly: 2 × 26 + 5 + 6 = 63 bytes.
    auto logger = install(2 * LineOverhead + first.size() + second.size());
    log(first);
    // This write lands in the first file even though it brings that file to the limit. The file
    // rolls only before the next write.
    log(second); // exactly at the maximum
    log(QStringLiteral("third"));
    DDLog::flushLog();
    const QStringList files = m_manager->sortedLogFilePaths();
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(messagesIn(files.at(1)), (QStringList { first, second }));
    EXPECT_TRUE(isArchived(files.at(1)));
    EXPECT_EQ(messagesIn(files.at(0)), QStringList { "third" });
    EXPECT_FALSE(isArchived(files.at(0)));
}

TEST_P(DDFileLoggerRolling, rollWithFiveArchivedFilesDeletesOnlyTheOldest)
{
    auto logger = install();
    // Each pass writes one message and rolls. After five passes there are five archived files and
    // the current one, six in all.
    for (int i = 1; i <= 5; ++i) {
        log(QStringLiteral("message %1").arg(i));
        logger->rollLogFile();
    }
    log(QStringLiteral("message 6"));
    DDLog::flushLog();
    ASSERT_EQ(m_manager->sortedLogFilePaths().size(), 6);
    const QString oldest = m_manager->sortedLogFilePaths().last();
    EXPECT_EQ(messagesIn(oldest), QStringList { "message 1" });

    // The sixth roll would make six archived files. The oldest, holding message 1, is deleted, so
    // six files remain.
    logger->rollLogFile();
    log(QStringLiteral("message 7"));
    DDLog::flushLog();
    const auto infos = m_manager->sortedLogFileInfos();
    ASSERT_EQ(infos.size(), 6u);
    EXPECT_FALSE(QFile::exists(oldest));
    EXPECT_EQ(messagesIn(infos.front()->filePath()), QStringList { "message 7" });
    EXPECT_FALSE(infos.front()->isArchived());
    // Newest first, so entry i holds message 7 − i. Entry 1 holds message 6, and entry 5 holds
    // message 2.
    for (size_t i = 1; i < infos.size(); ++i) {
        EXPECT_TRUE(infos[i]->isArchived());
        EXPECT_EQ(messagesIn(infos[i]->filePath()),
                  QStringList { QStringLiteral("message %1").arg(7 - i) });
    }
}

TEST_P(DDFileLoggerRolling, filesThatAreNotLogFilesAreNeverListedOrDeleted)
{
    // Each name breaks the naming rule in a different way: wrong prefix, lower-case hex, five
    // digits, too short, or extra leading text.
    const QStringList foreign
        = { "notes.txt", "log-abcdef.txt", "log-12345.txt", "log-ABCDE", "mylog-ABCDEF.txt" };
    for (const QString &name : foreign)
        writeFile(name, "keep me\n");
    // With only one archived file allowed, four rolls would delete log files. The foreign files
    // must still survive them.
    m_manager->setMaximumNumberOfLogFiles(1);
    auto logger = install();
    for (int i = 0; i < 4; ++i) {
        log(QStringLiteral("message %1").arg(i));
        logger->rollLogFile();
    }
    log(QStringLiteral("last"));
    DDLog::flushLog();
    for (const QString &name : foreign) {
        EXPECT_TRUE(QFile::exists(QDir(m_dir).filePath(name))) << qPrintable(name);
        EXPECT_FALSE(m_manager->unsortedLogFileNames().contains(name)) << qPrintable(name);
    }
    // The two are the current file and the single archived file the limit allows.
    EXPECT_EQ(m_manager->sortedLogFileNames().size(), 2); // one archived, one current
}

TEST_P(DDFileLoggerRolling, currentFileRollsByItselfOnceItReachesTheRollingFrequency)
{
    // The file is far below its size limit, so only the 0.2-second rolling frequency can roll it.
    // No further write is needed to trigger the roll.
    auto logger = install(1 << 20, 0.2);
    log(QStringLiteral("before"));
    DDLog::flushLog();
    // Found by what it holds: on a slow machine the file may already have
    // rolled by the time the test asks for the current one.
    const QString first = fileHolding(QStringLiteral("before"));
    ASSERT_FALSE(first.isEmpty());
    // Waits for the roll to happen on its own, without any write.
    ASSERT_TRUE(spinUntil([&] { return isArchived(first); }));
    log(QStringLiteral("after"));
    DDLog::flushLog();
    EXPECT_NE(fileHolding(QStringLiteral("after")), first);
    EXPECT_EQ(messagesIn(first), QStringList { "before" });
}

TEST_P(DDFileLoggerRolling, lowerMaximumSizeRollsTheOpenFileAtOnce)
{
    auto logger = install();
    log(QStringLiteral("a message of some length"));
    DDLog::flushLog();
    const QString first = logger->currentLogFileInfo()->filePath();
    // 10 bytes is less than the line already written, so the open file must be archived without
    // waiting for another message.
    logger->setMaximumFileSize(10);
    DDLog::flushLog();
    EXPECT_TRUE(isArchived(first));
}

TEST_P(DDFileLoggerRolling, lowerMaximumSizeRollsAContinuedFileBeforeItsFirstWrite)
{
    auto first = install();
    log(QStringLiteral("a message of some length"));
    DDLog::flushLog();
    const QString path = first->currentLogFileInfo()->filePath();
    // The first logger is removed and released so that only the second one owns the folder
    // afterwards.
    DDLog::removeLogger(first);
    DDLog::flushLog();
    first.reset();

    auto second = install();
    // The second logger continues the file the first left, so the roll below is of a continued
    // file that has not been written since.
    ASSERT_EQ(second->currentLogFileInfo()->filePath(), path);
    second->setMaximumFileSize(10);
    DDLog::flushLog();
    EXPECT_TRUE(isArchived(path));
}

// Generates one copy of each parameterized test per mode, named after it.
INSTANTIATE_TEST_SUITE_P(FileSystems, DDFileLoggerRolling, testing::ValuesIn(FileSystemModes),
                         fileSystemModeName);

} // namespace
