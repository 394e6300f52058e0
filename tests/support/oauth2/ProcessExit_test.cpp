#include <QProcess>
#include <gtest/gtest.h>

namespace {

TEST(ProcessExit, aProgramThatRefreshedATokenEndsAfterReturningFromMain)
{
    QProcess program;
    program.setProgram(QStringLiteral(TAVIK_REFRESH_THEN_RETURN));
    program.start();
    ASSERT_TRUE(program.waitForStarted());
    // The limit only tells a hang from a slow machine; the program needs a
    // fraction of a second.
    const bool ended = program.waitForFinished(60000);
    if (!ended) {
        program.kill();
        program.waitForFinished();
    }
    ASSERT_TRUE(ended) << "still running after the limit; stderr: "
                       << program.readAllStandardError().toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    EXPECT_EQ(program.readAllStandardOutput().trimmed(), QByteArray("signed"));
}

} // namespace
