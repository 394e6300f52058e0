#pragma once

#include <QDateTime>

namespace tavik {

// Where the engine reads the time: throttles, stamps and cut-offs all come
// from here, so that tests can step through minutes and days at once.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // Whole seconds since 1970, the fraction cut off.
    qint64 unixSeconds() const { return now().toSecsSinceEpoch(); }

    // The process's clock.
    static Clock &system();
};

} // namespace tavik
