/*
 * Computes one fetcher's retry waits. setEnabled draws a random minimum and unsets the maximum,
 * chooseMaxIntervalIfUnset fills in the maximum at the begin, and each startWait records the wait
 * that the next nextInterval grows from.
 */
#include "support/http/GTMHTTPFetcherBackOff.h"

#include "support/http/GTMHTTPFetcherRules.h"

#include <QRandomGenerator>
#include <algorithm>

namespace tavik {

namespace {
quint32 systemRandom()
{
    return QRandomGenerator::global()->generate();
}
} // namespace

GTMHTTPFetcherBackOff::GTMHTTPFetcherBackOff()
    : m_randomSource(systemRandom)
{ }

void GTMHTTPFetcherBackOff::setEnabled(bool enabled)
{
    // Only the switch from off to on resets the settings, so enabling twice keeps intervals set in
    // between, while settings made before enabling are replaced.
    if (enabled && !m_isEnabled) {
        setMinInterval(0);
        setMaxInterval(0);
        m_factor = 2.0;
        m_lastInterval = 0;
    }
    m_isEnabled = enabled;
}

void GTMHTTPFetcherBackOff::setMinInterval(double seconds)
{
    m_minInterval = seconds > 0
        ? seconds
        : GTMHTTPFetcherRules::minimumRetryIntervalFromRandom(m_randomSource());
}

void GTMHTTPFetcherBackOff::setMaxInterval(double seconds)
{
    // Unset is -1, not 0, because chooseMaxIntervalIfUnset tests for -1.
    m_maxInterval = seconds > 0 ? seconds : -1;
}

void GTMHTTPFetcherBackOff::setRandomSource(RandomSource source)
{
    m_randomSource = source ? std::move(source) : RandomSource(systemRandom);
}

void GTMHTTPFetcherBackOff::chooseMaxIntervalIfUnset(const QByteArray &effectiveMethod)
{
    if (m_isEnabled && m_maxInterval <= -1)
        m_maxInterval = GTMHTTPFetcherRules::defaultMaxRetryInterval(effectiveMethod);
}

double GTMHTTPFetcherBackOff::nextInterval() const
{
    return GTMHTTPFetcherRules::nextRetryInterval(m_minInterval, m_lastInterval, m_factor,
                                                  m_maxInterval);
}

bool GTMHTTPFetcherBackOff::isRetryAllowed() const
{
    return GTMHTTPFetcherRules::isRetryAllowed(m_isEnabled, nextInterval(), m_maxInterval);
}

double GTMHTTPFetcherBackOff::startWait()
{
    // Clamped to the range 0 to max, so an unset maximum (-1) gives a wait of 0; with min 1.5,
    // factor 2 and max 60, successive waits are 1.5, 3 and 6.
    m_lastInterval = std::max(0.0, std::min(nextInterval(), m_maxInterval));
    return m_lastInterval;
}

} // namespace tavik
