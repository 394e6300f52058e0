#include "support/crypto/TimerPausing.h"

#include <QTimer>
#include <QVariant>

namespace tavik {

namespace {

const char *const isPausedKey = "BS IsPaused Key";
const char *const remainingKey = "BS RemainingTimeInterval Key";
// The interval to go back to once the shortened first run after a resume
// has fired.
const char *const intervalKey = "BS Interval Key";

} // namespace

void TimerPausing::pause(QTimer *timer)
{
    if (!timer || !timer->isActive() || isPaused(timer))
        return;
    timer->setProperty(isPausedKey, true);
    timer->setProperty(remainingKey, qMax(0, timer->remainingTime()));
    if (!timer->property(intervalKey).isValid())
        timer->setProperty(intervalKey, timer->interval());
    timer->stop();
}

void TimerPausing::resume(QTimer *timer)
{
    if (!timer || !isPaused(timer))
        return;
    const int remaining = timer->property(remainingKey).toInt();
    timer->setProperty(isPausedKey, QVariant());
    timer->setProperty(remainingKey, QVariant());
    timer->start(remaining);
    QObject::connect(
        timer, &QTimer::timeout, timer,
        [timer] {
            const QVariant interval = timer->property(intervalKey);
            if (!interval.isValid())
                return;
            timer->setProperty(intervalKey, QVariant());
            timer->setInterval(interval.toInt());
        },
        Qt::SingleShotConnection);
}

bool TimerPausing::isPaused(const QTimer *timer)
{
    return timer && timer->property(isPausedKey).toBool();
}

} // namespace tavik
