/*
 * Tests how TrackpadGestures turns native gesture events on a watched window into text size and
 * swipe callbacks. The fixture injects counting callbacks, watches a window and sends events to a
 * widget two levels inside it, so they must be caught on the way to their target. One test walks
 * pinches through begin, zoom and end events and checks the counts and the active flag after every
 * step; another shows which swipe events report a direction.
 */
#include "app/desktop/TrackpadGestures.h"

#include <QApplication>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QWidget>
#include <gtest/gtest.h>

namespace tavik {
namespace {

TEST(TrackpadGestures, aSwipesAngleGivesItsAxisAndWay)
{
    // Angles wrap every 360 degrees, so -90 matches 270 and 450 matches 90, and each angle snaps
    // to the nearest of the four axes: 359 goes with 0 and 100 with 90.
    const struct
    {
        double degrees;
        SwipeDirection expected;
    } cases[] = {
        { 0, { -1, 0 } },   { 90, { 0, 1 } },   { 180, { 1, 0 } }, { 270, { 0, -1 } },
        { -90, { 0, -1 } }, { 359, { -1, 0 } }, { 100, { 0, 1 } }, { 450, { 0, 1 } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.degrees);
        EXPECT_EQ(swipeDirectionForAngle(c.degrees), c.expected);
    }
}

class TrackpadGesturesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        TrackpadGestures::Ports ports;
        ports.makeTLarger = [this] { ++m_larger; };
        ports.makeTSmaler = [this] { ++m_smaller; };
        ports.swipe = [this](SwipeDirection direction) { m_swipes.append(direction); };
        m_gestures = std::make_unique<TrackpadGestures>(std::move(ports));
        m_gestures->watch(&m_window);
    }
    // Sent to a widget deep in the window, as the platform does: the one
    // under the pointer.
    bool send(QWidget *to, Qt::NativeGestureType type, double value, QPointF delta = {})
    {
        QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, QPointF(),
                                  QPointF(), QPointF(), value, delta);
        QApplication::sendEvent(to, &event);
        return event.isAccepted();
    }

    QWidget m_window;
    // The inner widget is a grandchild of the window, and both widgets are owned through their
    // parents.
    QWidget *m_inner = new QWidget(new QWidget(&m_window));
    std::unique_ptr<TrackpadGestures> m_gestures;
    int m_larger = 0;
    int m_smaller = 0;
    QList<SwipeDirection> m_swipes;
};

TEST_F(TrackpadGesturesTest, onePinchChangesTheTextSizeOnceUntilItEnds)
{
    const struct
    {
        Qt::NativeGestureType type;
        double value;
        int larger;
        int smaller;
        bool active;
    } steps[] = {
        { Qt::BeginNativeGesture, 0, 0, 0, false },
        { Qt::ZoomNativeGesture, 0.06, 0, 0, false }, // not past the threshold
        { Qt::ZoomNativeGesture, 0.07, 1, 0, true },
        { Qt::ZoomNativeGesture, 0.5, 1, 0, true }, // the same pinch goes on
        { Qt::ZoomNativeGesture, -0.5, 1, 0, true },
        { Qt::EndNativeGesture, 0, 1, 0, false },
        { Qt::ZoomNativeGesture, -0.06, 1, 0, false },
        { Qt::ZoomNativeGesture, -0.061, 1, 1, true },
        { Qt::EndNativeGesture, 0, 1, 1, false },
        { Qt::ZoomNativeGesture, 0.2, 2, 1, true },
    };
    int index = 0;
    for (const auto &step : steps) {
        SCOPED_TRACE(index++);
        send(m_inner, step.type, step.value);
        EXPECT_EQ(m_larger, step.larger);
        EXPECT_EQ(m_smaller, step.smaller);
        EXPECT_EQ(m_gestures->swipeIsActive(), step.active);
    }

    // Another window's gestures are its own.
    QWidget other;
    // Clears the active state directly, so the following zoom to a widget outside the watched
    // window would fire if it were seen; it changes nothing.
    m_gestures->endGestureWithEvent();
    send(&other, Qt::ZoomNativeGesture, 0.5);
    EXPECT_EQ(m_larger, 2);
    EXPECT_FALSE(m_gestures->swipeIsActive());
}

TEST_F(TrackpadGesturesTest, discreteSwipesMoveAndRunningOnesDoNot)
{
    // Swipes with no delta are discrete and report the direction for their angle; one carrying a
    // delta does not report.
    send(m_inner, Qt::SwipeNativeGesture, 180);
    send(m_inner, Qt::SwipeNativeGesture, 270);
    send(m_inner, Qt::SwipeNativeGesture, 0, QPointF(12, 0)); // an update of a running swipe
    EXPECT_EQ(m_swipes, (QList<SwipeDirection> { { 1, 0 }, { 0, -1 } }));
}

} // namespace
} // namespace tavik
