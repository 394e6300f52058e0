/*
 * Checks that the startup helper installs a file logger with fixed size, rolling and retention
 * settings and writes a start line. It also checks that messages still queued when the process
 * calls std::exit reach the file. The second test logs inside a death-test child, so the folder
 * travels in an environment variable and the parent reads the file afterwards.
 */
#include "support/logging/LogStartup.h"
#include "tests/common/TestSupport.h"
#include "tests/support/logging/FileLoggerTestSupport.h"

#include <QThread>
#include <cstdlib>

using namespace tavik;
using namespace tavik::test;

namespace {

using LogStartupTest = LoggingTest;

TEST_F(LogStartupTest, installsTheApplicationsFileLoggerAndWritesTheStartLine)
{
    const auto logger = LogStartup::installFileLogger();
    DDLog::flushLog();
    EXPECT_EQ(logger->maximumFileSize(), 5242880u);
    EXPECT_EQ(logger->rollingFrequency(), 86400.0);
    EXPECT_EQ(logger->logFileManager()->maximumNumberOfLogFiles(), 5u);
    EXPECT_EQ(logger->loggerName(), QStringLiteral("cocoa.lumberjack.fileLogger"));
    const QStringList files = logger->logFileManager()->sortedLogFilePaths();
    ASSERT_EQ(files.size(), 1);
    // The trailing slash makes the check demand a file inside the logs folder, not a sibling
    // folder whose name merely starts the same way.
    EXPECT_TRUE(files.front().startsWith(Paths::logs() + QLatin1Char('/')));
    EXPECT_TRUE(
        readTextFile(files.front()).endsWith(QStringLiteral("  -- application started --\n")));
}

constexpr char ExitLogsVariable[] = "TAVIK_TEST_EXIT_LOGS";
constexpr int ExitMessages = 3000;

// Keeps messages waiting in the queue when exit comes.
class SlowLogger : public DDLogger
{
public:
    void logMessage(const DDLogMessage &) override { QThread::usleep(500); }
};

[[noreturn]] void logAndExitWithoutFlushing()
{
    const QString dir = qEnvironmentVariable(ExitLogsVariable);
    LogStartup::installFileLogger(dir);
    DDLog::addLogger(std::make_shared<SlowLogger>());
    const int ddLogLevel = LOG_LEVEL_INFO;
    for (int i = 0; i < ExitMessages; ++i)
        DDLogInfo(QStringLiteral("message %1").arg(i));
    // The child never reaches LoggingTest's TearDown flush, so only what the logging does at exit
    // can get the queued messages into the file.
    std::exit(0);
}

TEST_F(LogStartupTest, messagesStillQueuedAtExitAreWritten)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child process runs this test again from the top with its own home,
    // so the folder travels in the environment.
    if (!qEnvironmentVariableIsSet(ExitLogsVariable))
        qputenv(ExitLogsVariable, (testHome() + QStringLiteral("/exit-logs")).toUtf8());
    const QString dir = qEnvironmentVariable(ExitLogsVariable);
    EXPECT_EXIT(logAndExitWithoutFlushing(), testing::ExitedWithCode(0), "");
    // Unset so the variable does not leak into later tests run by this process.
    qunsetenv(ExitLogsVariable);

    const QStringList files = DDLogFileManagerDefault(dir).sortedLogFilePaths();
    ASSERT_EQ(files.size(), 1);
    const QString content = readTextFile(files.front());
    EXPECT_TRUE(content.contains(QStringLiteral("  -- application started --\n")));
    EXPECT_TRUE(content.endsWith(QStringLiteral("  message %1\n").arg(ExitMessages - 1)));
    // The file holds 3000 messages plus the start line. With the slow logger sleeping at least 500
    // µs per message, about 1.5 s in all, exit comes long before the queue could drain on its own.
    EXPECT_EQ(content.count(QLatin1Char('\n')), ExitMessages + 1);
}

} // namespace
