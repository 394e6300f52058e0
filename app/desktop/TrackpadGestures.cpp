#include "app/desktop/TrackpadGestures.h"

#include <QApplication>
#include <QNativeGestureEvent>
#include <QWidget>
#include <cmath>

namespace tavik {

namespace {

// Below this a pinch is a tremble, not a request.
constexpr double kMagnifyThreshold = 0.06;

} // namespace

SwipeDirection swipeDirectionForAngle(double degrees)
{
    // The nearest of the four axes.
    const int quadrant
        = int(std::lround(std::fmod(std::fmod(degrees, 360.0) + 360.0, 360.0) / 90.0)) % 4;
    switch (quadrant) {
    case 0:
        return { -1, 0 };
    case 1:
        return { 0, 1 };
    case 2:
        return { 1, 0 };
    default:
        return { 0, -1 };
    }
}

TrackpadGestures::TrackpadGestures(Ports ports, QObject *parent)
    : QObject(parent)
    , m_ports(std::move(ports))
{ }

void TrackpadGestures::watch(QWidget *window)
{
    // A gesture goes to the widget under the pointer, deep inside the
    // window, and does not travel up to it.
    m_window = window;
    qApp->installEventFilter(this);
}

void TrackpadGestures::magnifyWithEvent(double magnification)
{
    if (m_swipeIsActive)
        return;
    if (magnification > kMagnifyThreshold) {
        m_swipeIsActive = true;
        if (m_ports.makeTLarger)
            m_ports.makeTLarger();
    }
    if (magnification < -kMagnifyThreshold) {
        m_swipeIsActive = true;
        if (m_ports.makeTSmaler)
            m_ports.makeTSmaler();
    }
}

void TrackpadGestures::swipeWithEvent(SwipeDirection direction)
{
    if (m_ports.swipe)
        m_ports.swipe(direction);
}

bool TrackpadGestures::handle(const QNativeGestureEvent &event)
{
    switch (event.gestureType()) {
    case Qt::ZoomNativeGesture:
        magnifyWithEvent(event.value());
        return true;
    case Qt::EndNativeGesture:
        endGestureWithEvent();
        return false;
    case Qt::SwipeNativeGesture:
        // Continuous swipes (with a running delta) would act on every
        // update; only the discrete swipe moves.
        if (!event.delta().isNull())
            return false;
        swipeWithEvent(swipeDirectionForAngle(event.value()));
        return true;
    default:
        return false;
    }
}

bool TrackpadGestures::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::NativeGesture && m_window) {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && widget->window() == m_window
            && handle(*static_cast<QNativeGestureEvent *>(event))) {
            // Accepted, it stops here instead of travelling on to the parents.
            event->accept();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tavik
