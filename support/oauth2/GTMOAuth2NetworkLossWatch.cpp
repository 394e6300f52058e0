/*
 * Turns reachability callbacks into delayed loss and return announcements with a single-shot
 * timer. An unreachable report arms the timer once. If the timer fires, the loss is announced. A
 * reachable report cancels the timer, and only after an announced loss does it announce the
 * return.
 */
#include "support/oauth2/GTMOAuth2NetworkLossWatch.h"

#include "support/logging/DDLog.h"

#include <QTimer>

namespace {
const int ddLogLevel = tavik::LOG_LEVEL_INFO;
}

namespace tavik {

GTMOAuth2NetworkLossWatch::GTMOAuth2NetworkLossWatch() = default;

GTMOAuth2NetworkLossWatch::~GTMOAuth2NetworkLossWatch()
{
    stop();
}

void GTMOAuth2NetworkLossWatch::start(const QString &host, double timeoutSeconds,
                                      const GTMOAuth2Reachability::Factory &factory,
                                      Announce announce)
{
    // A non-positive timeout, a watch already running, or an empty factory leave the watch off.
    if (timeoutSeconds <= 0 || m_reachability || !factory)
        return;
    std::unique_ptr<GTMOAuth2Reachability> reachability = factory();
    if (!reachability)
        return;
    m_timeoutSeconds = timeoutSeconds;
    m_announce = std::move(announce);
    m_reachability = std::move(reachability);
    const bool started = m_reachability->startWatching(
        host, [this](bool reachable) { reachabilityChanged(reachable); });
    // Dropping the reachability keeps isWatching() false, so a later start may try again.
    if (!started)
        m_reachability.reset();
}

void GTMOAuth2NetworkLossWatch::stop()
{
    m_lossTimer.reset();
    if (m_reachability) {
        m_reachability->stopWatching();
        m_reachability.reset();
    }
}

void GTMOAuth2NetworkLossWatch::reachabilityChanged(bool reachable)
{
    DDLogVerbose(QStringLiteral("reachability fired"));
    if (reachable) {
        m_lossTimer.reset();
        if (m_hasNotifiedLoss) {
            m_hasNotifiedLoss = false;
            if (m_announce)
                m_announce(false);
        }
        return;
    }
    // Repeated unreachable reports do not restart the timer, so the delay counts from the first
    // one; a timeout of 2.5 gives 2500 ms.
    if (m_lossTimer || m_hasNotifiedLoss)
        return;
    m_lossTimer = std::make_unique<QTimer>();
    m_lossTimer->setSingleShot(true);
    m_lossTimer->setInterval(qRound(m_timeoutSeconds * 1000));
    QObject::connect(m_lossTimer.get(), &QTimer::timeout, m_lossTimer.get(), [this] {
        // The timer is released rather than reset, because it is deleted later instead of inside
        // its own timeout signal; m_lossTimer becomes null, so a later loss can arm a new timer.
        m_lossTimer.release()->deleteLater();
        m_hasNotifiedLoss = true;
        if (m_announce)
            m_announce(true);
    });
    m_lossTimer->start();
}

} // namespace tavik
