/*
 * Checks the fields a log message derives from its call site: the file name cut from a path, the
 * thread that built it, and the method name.
 */
#include "support/logging/DDLogMessage.h"

#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

using namespace tavik;

namespace {

// The name is taken after the last "/" and up to the last "." that follows it. So ".hidden" gives
// an empty name, and so does a path ending in "/".
TEST(DDLogMessage, fileNameDropsDirectoryAndExtension)
{
    const struct
    {
        const char *file;
        const char *fileName;
    } cases[] = {
        { "/src/support/logging/DDLog.cpp", "DDLog" },
        { "DDLog.cpp", "DDLog" }, // no "/": from the start
        { "/src/support/Makefile", "Makefile" }, // no ".": to the end
        { "Makefile", "Makefile" },
        { "/src/v1.2/notes", "notes" }, // a "." before the last "/" does not count
        { "/src/archive.tar.gz", "archive.tar" },
        { "/src/.hidden", "" },
        { "/src/dir/", "" },
        { "", "" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(DDLogMessage::fileNameFromPath(c.file), QString::fromUtf8(c.fileName));
        // The constructor must give the same result as the static helper for every path.
        const DDLogMessage message(QStringLiteral("m"), 7, 4, 0, c.file, "f", 1);
        EXPECT_EQ(message.fileName(), QString::fromUtf8(c.fileName));
    }
    // A null path gives a null string, not merely an empty one.
    EXPECT_TRUE(DDLogMessage::fileNameFromPath(nullptr).isNull());
}

TEST(DDLogMessage, threadIDIsTheCallingKernelThreadInLowerCaseHex)
{
    std::unique_ptr<DDLogMessage> message;
    pid_t tid = 0;
    // The message is built on another thread, so the test can tell the building thread's ID from
    // the main thread's.
    std::thread([&] {
        tid = gettid();
        message = std::make_unique<DDLogMessage>(QStringLiteral("m"), 7, 4, 0, __FILE__, __func__,
                                                 __LINE__);
    }).join();
    // machThreadID holds the kernel thread ID of the building thread.
    EXPECT_EQ(message->machThreadID(), quint32(tid));
    EXPECT_NE(tid, gettid());
    EXPECT_EQ(message->threadID(), QString::number(tid, 16));
    EXPECT_EQ(message->threadID(), message->threadID().toLower());
}

TEST(DDLogMessage, methodNameIsNullWithoutAFunction)
{
    // A null function gives a null method name, not an empty one.
    const DDLogMessage without(QStringLiteral("m"), 7, 4, 0, "a.cpp", nullptr, 3);
    EXPECT_TRUE(without.methodName().isNull());
    const DDLogMessage with(QStringLiteral("m"), 7, 4, 0, "a.cpp", "refresh", 3);
    EXPECT_EQ(with.methodName(), QStringLiteral("refresh"));
}

} // namespace
