/*
 * Checks DDLog's dispatch. It covers level filtering at the call site, null and empty messages,
 * call-site details, logger order and hooks, floods from several threads, the bound on pending
 * messages, and logging from inside a logger. Messages reach loggers on the logging thread, so
 * each test calls flushLog() before it inspects what a logger recorded.
 */
#include "support/logging/DDLog.h"
#include "support/logging/DDLogQueue.h"
#include "tests/common/TestSupport.h"
#include "tests/support/logging/LoggingTestSupport.h"

#include <QThread>
#include <atomic>
#include <condition_variable>
#include <thread>
#include <unistd.h>

using namespace tavik;
using tavik::test::CapturingLogger;

namespace {

class DDLogTest : public test::LoggingTest
{
};

// One row of the table: the level in force, the flag of the macro called, and whether the message
// reaches the logger.
struct LevelCase
{
    int level;
    int flag;
    bool emitted;
};

// The call site tests the level before it builds the message.
TEST_F(DDLogTest, levelDecidesAtTheCallSiteWhetherTheMessageIsEvenBuilt)
{
    // An INFO level passes error, warn and info but not verbose. A VERBOSE level passes all four,
    // and OFF passes none.
    const LevelCase cases[] = {
        { LOG_LEVEL_INFO, LOG_FLAG_ERROR, true },    { LOG_LEVEL_INFO, LOG_FLAG_WARN, true },
        { LOG_LEVEL_INFO, LOG_FLAG_INFO, true },     { LOG_LEVEL_INFO, LOG_FLAG_VERBOSE, false },
        { LOG_LEVEL_VERBOSE, LOG_FLAG_ERROR, true }, { LOG_LEVEL_VERBOSE, LOG_FLAG_WARN, true },
        { LOG_LEVEL_VERBOSE, LOG_FLAG_INFO, true },  { LOG_LEVEL_VERBOSE, LOG_FLAG_VERBOSE, true },
        { LOG_LEVEL_OFF, LOG_FLAG_ERROR, false },
    };
    auto logger = std::make_shared<CapturingLogger>();
    DDLog::addLogger(logger);
    int expectedEmitted = 0;
    for (const LevelCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " flag " << c.flag);
        // The macros read this local ddLogLevel, so each row sets its own level.
        const int ddLogLevel = c.level;
        int built = 0;
        // Counting the calls shows whether the macro evaluated its argument at all. A filtered
        // message must leave built at zero.
        const auto message = [&] {
            ++built;
            return QStringLiteral("level %1 flag %2").arg(c.level).arg(c.flag);
        };
        switch (c.flag) {
        case LOG_FLAG_ERROR:
            DDLogError(message());
            break;
        case LOG_FLAG_WARN:
            DDLogWarn(message());
            break;
        case LOG_FLAG_INFO:
            DDLogInfo(message());
            break;
        default:
            DDLogVerbose(message());
        }
        EXPECT_EQ(built, c.emitted ? 1 : 0);
        expectedEmitted += c.emitted ? 1 : 0;
    }
    DDLog::flushLog();
    const auto entries = logger->entries();
    ASSERT_EQ(int(entries.size()), expectedEmitted);
    // The last row that passes is a verbose message at the verbose level, and the numbers in the
    // text are those two values.
    EXPECT_EQ(entries.back().text, QStringLiteral("level 15 flag 8"));
    EXPECT_EQ(entries.back().flag, LOG_FLAG_VERBOSE);
}

TEST_F(DDLogTest, nullMessageLogsNothingButAnEmptyOneIsALine)
{
    auto logger = std::make_shared<CapturingLogger>();
    DDLog::addLogger(logger);
    const int ddLogLevel = LOG_LEVEL_VERBOSE;
    // A null string is dropped, but an empty one still makes one empty entry.
    DDLogInfo(QString());
    DDLogInfo(QStringLiteral(""));
    DDLog::flushLog();
    ASSERT_EQ(logger->entries().size(), 1u);
    EXPECT_TRUE(logger->entries().front().text.isEmpty());
}

TEST_F(DDLogTest, messageCarriesItsCallSite)
{
    auto logger = std::make_shared<CapturingLogger>();
    DDLog::addLogger(logger);
    const int ddLogLevel = LOG_LEVEL_INFO;
    DDLogWarn(QStringLiteral("here"));
    DDLog::flushLog();
    ASSERT_EQ(logger->entries().size(), 1u);
    const auto entry = logger->entries().front();
    EXPECT_EQ(entry.flag, LOG_FLAG_WARN);
    // The file name is this source file's name without directory or extension. The method name
    // comes from the test body Google Test generates.
    EXPECT_EQ(entry.fileName, QStringLiteral("DDLog_test"));
    EXPECT_TRUE(entry.methodName.contains(QStringLiteral("TestBody")));
    EXPECT_EQ(entry.threadID, QString::number(gettid(), 16));
}

// Records the order in which loggers and hooks are called.
class JournalLogger : public DDLogger
{
public:
    // The journal pointer is not owned, so the list must outlive the logger.
    JournalLogger(QString name, QStringList *journal)
        : m_name(std::move(name))
        , m_journal(journal)
    { }
    void logMessage(const DDLogMessage &message) override
    {
        m_journal->append(m_name + QLatin1Char(':') + message.logMsg());
    }
    void didAddLogger() override { m_journal->append(m_name + QStringLiteral(" added")); }
    void willRemoveLogger() override { m_journal->append(m_name + QStringLiteral(" removed")); }
    void flush() override { m_journal->append(m_name + QStringLiteral(" flushed")); }

private:
    QString m_name;
    QStringList *m_journal;
};

TEST_F(DDLogTest, everyLoggerGetsEachMessageInInstallationOrderBeforeTheNextMessage)
{
    // Only the logging thread touches the journal until flushLog returns.
    QStringList journal;
    auto first = std::make_shared<JournalLogger>(QStringLiteral("A"), &journal);
    auto second = std::make_shared<JournalLogger>(QStringLiteral("B"), &journal);
    const int ddLogLevel = LOG_LEVEL_INFO;
    DDLog::addLogger(first);
    DDLog::addLogger(second);
    // Adding an installed logger again does nothing, so it produces neither a hook call nor a
    // second delivery.
    DDLog::addLogger(first); // already installed: no second delivery
    DDLogInfo(QStringLiteral("1"));
    DDLogInfo(QStringLiteral("2"));
    DDLog::removeLogger(first);
    // A second removal of the same logger adds no journal entry.
    DDLog::removeLogger(first);
    DDLogInfo(QStringLiteral("3"));
    DDLog::flushLog();
    // After removing A, only B remains to be flushed and removed.
    DDLog::removeAllLoggers();
    DDLog::flushLog();
    EXPECT_EQ(journal,
              (QStringList { "A added", "B added", "A:1", "B:1", "A:2", "B:2", "A removed", "B:3",
                             "B flushed", "B removed" }));
}

TEST_F(DDLogTest, floodFromSeveralThreadsLosesNothingAndKeepsEachThreadsOrder)
{
    auto logger = std::make_shared<CapturingLogger>();
    DDLog::addLogger(logger);
    constexpr int Threads = 6;
    // 6 × 2,500 = 15,000 messages, enough to keep producers repeatedly running into the bound.
    constexpr int PerThread = 2500; // far past the 1,000 bound
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([t] {
            const int ddLogLevel = LOG_LEVEL_INFO;
            for (int i = 0; i < PerThread; ++i)
                DDLogInfo(QStringLiteral("%1 %2").arg(t).arg(i));
        });
    }
    for (auto &thread : threads)
        thread.join();
    DDLog::flushLog();

    std::vector<int> next(Threads, 0);
    const QStringList texts = logger->texts();
    ASSERT_EQ(texts.size(), Threads * PerThread);
    for (const QString &text : texts) {
        const QStringList parts = text.split(QLatin1Char(' '));
        const int t = parts.at(0).toInt();
        // Each message's index must be the next one expected from its thread, so no message is
        // lost or reordered within a thread.
        ASSERT_EQ(parts.at(1).toInt(), next[t]) << "thread " << t;
        ++next[t];
    }
}

// Holds the logging thread inside logMessage until released.
class GateLogger : public CapturingLogger
{
public:
    // Every delivery waits here until open() is called, so pending messages pile up behind the
    // first one.
    void logMessage(const DDLogMessage &message) override
    {
        {
            std::unique_lock lock(m_gateMutex);
            m_gateChanged.wait(lock, [this] { return m_open; });
        }
        CapturingLogger::logMessage(message);
    }
    void open()
    {
        std::lock_guard lock(m_gateMutex);
        m_open = true;
        m_gateChanged.notify_all();
    }

private:
    std::mutex m_gateMutex;
    std::condition_variable m_gateChanged;
    bool m_open = false;
};

TEST_F(DDLogTest, callerBlocksWhileAThousandMessagesArePendingAndResumesWhenOneIsDelivered)
{
    auto gate = std::make_shared<GateLogger>();
    DDLog::addLogger(gate);
    // 100 messages past the bound, so the producer must block before it finishes.
    constexpr int Messages = DDLogQueue::MaximumPendingMessages + 100;
    std::atomic<int> returned { 0 };
    std::thread producer([&] {
        const int ddLogLevel = LOG_LEVEL_INFO;
        for (int i = 0; i < Messages; ++i) {
            DDLogInfo(QString::number(i));
            ++returned;
        }
    });
    // The message held in delivery still counts, so the producer stops at the bound.
    ASSERT_TRUE(
        test::spinUntil([&] { return returned.load() == DDLogQueue::MaximumPendingMessages; }));
    // Waits a little longer to show the producer is really blocked, not just slow.
    test::spinFor(100);
    EXPECT_EQ(returned.load(), DDLogQueue::MaximumPendingMessages);

    // Opening the gate lets deliveries drain, which unblocks the producer so it can send the rest
    // in order.
    gate->open();
    producer.join();
    DDLog::flushLog();
    const QStringList texts = gate->texts();
    ASSERT_EQ(texts.size(), Messages);
    EXPECT_EQ(texts.front(), QStringLiteral("0"));
    EXPECT_EQ(texts.back(), QString::number(Messages - 1));
}

// A logger that logs (which the program never does) must not hang the
// logging thread, even with the queue full.
class EchoLogger : public CapturingLogger
{
public:
    void logMessage(const DDLogMessage &message) override
    {
        CapturingLogger::logMessage(message);
        // The "echo" prefix stops the recursion after one level: each original produces exactly
        // one echo.
        if (!message.logMsg().startsWith(QLatin1String("echo"))) {
            const int ddLogLevel = LOG_LEVEL_INFO;
            DDLogInfo(QStringLiteral("echo ") + message.logMsg());
            // Flushes from the logging thread itself, inside a delivery.
            DDLog::flushLog();
        }
    }
};

TEST_F(DDLogTest, loggingFromInsideALoggerDoesNotDeadlock)
{
    auto logger = std::make_shared<EchoLogger>();
    DDLog::addLogger(logger);
    const int ddLogLevel = LOG_LEVEL_INFO;
    for (int i = 0; i < 1500; ++i)
        DDLogInfo(QString::number(i));
    // The echoes of the last messages are queued behind the first flush.
    DDLog::flushLog();
    // The second flush delivers those echoes, giving 1,500 originals plus 1,500 echoes, 3,000 in
    // all.
    DDLog::flushLog();
    EXPECT_EQ(logger->texts().size(), 3000);
}

TEST_F(DDLogTest, perClassLevelsAnswerAllBitsForUnknownClasses)
{
    // An unregistered class answers -1, which has every bit set.
    EXPECT_EQ(DDLog::logLevelForClassWithName(QStringLiteral("NoSuchClass")), -1);
    // Static, so the capture-free getter and setter lambdas can reach it.
    static int level = LOG_LEVEL_INFO;
    DDLog::registerClass(
        QStringLiteral("Registered"), [] { return level; }, [](int newLevel) { level = newLevel; });
    // The level is set through DDLog by name, so it must reach the registered setter.
    DDLog::setLogLevelForClassWithName(LOG_LEVEL_VERBOSE, QStringLiteral("Registered"));
    EXPECT_EQ(DDLog::logLevelForClassWithName(QStringLiteral("Registered")), LOG_LEVEL_VERBOSE);
    EXPECT_TRUE(DDLog::registeredClassNames().contains(QStringLiteral("Registered")));
}

} // namespace
