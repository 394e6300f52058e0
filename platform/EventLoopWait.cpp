#include "platform/EventLoopWait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>

namespace tavik {

bool EventLoopWait::until(const std::function<bool()> &done, double seconds)
{
    const QDeadlineTimer deadline(qint64(std::max(0.0, seconds) * 1000));
    // The timer only wakes the loop to look at the condition and the clock.
    QTimer wakeUp;
    wakeUp.start(1);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace tavik
