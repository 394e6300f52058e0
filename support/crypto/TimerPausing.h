#pragma once

class QTimer;

namespace tavik {

// Pausing and resuming a QTimer while keeping the time it had left. The state
// is kept on the timer itself, so it goes away with the timer. Use from the
// timer's thread.
class TimerPausing
{
public:
    // Stops an active timer and keeps its remaining time. A paused or inactive
    // timer is left alone.
    static void pause(QTimer *timer);

    // Restarts a paused timer with the remaining time; a repeating timer then
    // goes on with its own interval. A timer that is not paused is left alone.
    static void resume(QTimer *timer);

    static bool isPaused(const QTimer *timer);
};

} // namespace tavik
