#include "support/crypto/TimerPausing.h"
#include "tests/common/TestSupport.h"

#include <QTimer>
#include <gtest/gtest.h>

using namespace tavik;

TEST(TimerPausing, pausingAndResumingOnlyActOnTheRightState)
{
    QTimer idle;
    TimerPausing::pause(&idle);
    EXPECT_FALSE(TimerPausing::isPaused(&idle));
    TimerPausing::resume(&idle);
    EXPECT_FALSE(idle.isActive());

    QTimer timer;
    timer.start(3600 * 1000);
    TimerPausing::resume(&timer);
    EXPECT_TRUE(timer.isActive());
    EXPECT_FALSE(TimerPausing::isPaused(&timer));

    TimerPausing::pause(&timer);
    TimerPausing::pause(&timer);
    EXPECT_TRUE(TimerPausing::isPaused(&timer));
    EXPECT_FALSE(timer.isActive());

    TimerPausing::resume(&timer);
    EXPECT_FALSE(TimerPausing::isPaused(&timer));
    EXPECT_TRUE(timer.isActive());
}

TEST(TimerPausing, repeatingTimerGetsItsIntervalBackAfterTheShortenedRun)
{
    QTimer timer;
    int fired = 0;
    QObject::connect(&timer, &QTimer::timeout, [&fired] { ++fired; });
    timer.start(40);
    TimerPausing::pause(&timer);
    TimerPausing::resume(&timer);

    ASSERT_TRUE(test::spinUntil([&] { return fired >= 2; }));
    EXPECT_EQ(timer.interval(), 40);
    EXPECT_TRUE(timer.isActive());
}
