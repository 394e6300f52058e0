#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <functional>

namespace tavik {

// The retry settings of one fetcher and the waits they give: a random
// minimum of 1 to 2 s, doubled after each try, up to a maximum that the
// first begin chooses by method unless the caller set one.
class GTMHTTPFetcherBackOff
{
public:
    using RandomSource = std::function<quint32()>;

    GTMHTTPFetcherBackOff();

    bool isEnabled() const { return m_isEnabled; }
    // Switching it on resets the intervals: a fresh random minimum, the
    // maximum unset, the factor 2.
    void setEnabled(bool enabled);

    double minInterval() const { return m_minInterval; }
    // 0 or less draws a random minimum.
    void setMinInterval(double seconds);
    double maxInterval() const { return m_maxInterval; }
    // 0 or less leaves it unset (-1).
    void setMaxInterval(double seconds);
    double factor() const { return m_factor; }
    void setFactor(double factor) { m_factor = factor; }
    void setRandomSource(RandomSource source);
    quint32 randomNumber() const { return m_randomSource(); }

    // At the begin: the method's default maximum when none is set.
    void chooseMaxIntervalIfUnset(const QByteArray &effectiveMethod);
    double nextInterval() const;
    bool isRetryAllowed() const;
    // The wait to make now (0 s for a forced retry with retry off); the
    // next one grows from it.
    double startWait();

private:
    bool m_isEnabled = false;
    double m_minInterval = 0;
    double m_maxInterval = 0;
    double m_factor = 0;
    double m_lastInterval = 0;
    RandomSource m_randomSource;
};

} // namespace tavik
