#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QNativeGestureEvent;
class QWidget;

namespace tavik {

// Which way a discrete swipe went, as +1, 0 or -1 per axis: x > 0 is a swipe
// to the left, y > 0 a swipe up. The gesture carries it as an angle in
// degrees (0 right, 90 up, 180 left, 270 down).
struct SwipeDirection
{
    int x = 0;
    int y = 0;

    friend bool operator==(const SwipeDirection &, const SwipeDirection &) = default;
};
SwipeDirection swipeDirectionForAngle(double degrees);

// Pinches change the text size once per gesture; swipes move between rows,
// views or pages. Only the platform's native gestures reach here.
class TrackpadGestures : public QObject
{
    Q_OBJECT

public:
    struct Ports
    {
        std::function<void()> makeTLarger;
        std::function<void()> makeTSmaler;
        std::function<void(SwipeDirection)> swipe;
    };

    explicit TrackpadGestures(Ports ports, QObject *parent = nullptr);

    // Takes the gestures that reach `window` or any widget inside it.
    void watch(QWidget *window);
    bool swipeIsActive() const { return m_swipeIsActive; }

    void magnifyWithEvent(double magnification);
    void endGestureWithEvent() { m_swipeIsActive = false; }
    void swipeWithEvent(SwipeDirection direction);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool handle(const QNativeGestureEvent &event);

    Ports m_ports;
    QPointer<QWidget> m_window;
    bool m_swipeIsActive = false;
};

} // namespace tavik
