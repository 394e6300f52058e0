/*
 * Drives the status line, the caching panel and the queue pause buttons from the sync state, and
 * keeps the per-stream renew dates and archived article lists. A low-priority timer thread ticks
 * every 250 ms and only posts work to the main thread. There, setUpdateLabel gathers counts and
 * flags from SyncState and both operation queues, lets StatusLine compute the new line, writes the
 * derived flags back into SyncState and pushes the line out through apply(). The other methods
 * that change m_line also end with apply(), so the status port is always handed the whole current
 * line.
 */
#include "sync/ProgressStatus.h"

#include "data/reader/GoogleConnector.h"
#include "platform/KeyedArchiver.h"
#include "platform/MainThread.h"
#include "platform/OperationQueue.h"
#include "platform/Paths.h"
#include "platform/ThreadRegistry.h"
#include "platform/UserDefaults.h"
#include "sync/ArticleListPort.h"
#include "sync/OwnerOnlyFile.h"
#include "sync/PeriodicRefresh.h"
#include "sync/RenewDates.h"
#include "sync/ShellPort.h"
#include "sync/StatusLine.h"
#include "sync/StatusPort.h"
#include "sync/SyncContext.h"

#include <QThread>

namespace tavik {

ProgressStatus::ProgressStatus(SyncContext &context)
    : m_context(context)
{ }

bool ProgressStatus::updateTimer()
{
    return m_context.threads.startTimerThread(TimerName, TickMs,
                                              [this] { updateFeedsNeedToRenew(); });
}

void ProgressStatus::updateFeedsNeedToRenew()
{
    QThread::currentThread()->setPriority(QThread::LowestPriority);
    setUpdateLabelTo();
}

void ProgressStatus::setUpdateLabelTo()
{
    // Whether the window shows is a question for the main thread, and the
    // tick must never wait for it: the label step asks there itself.
    m_context.postToMain([this] {
        if (m_context.shell.isWindowShown())
            setUpdateLabel();
    });
}

void ProgressStatus::setUpdateLabel()
{
    SyncState &state = m_context.state;
    StatusLine::Inputs inputs;
    inputs.cachingState = state.cachingState();
    // Without an image queue, its three inputs keep their defaults.
    if (m_context.imgqueue) {
        inputs.imageOperations = m_context.imgqueue->operationCount();
        inputs.imageWidth = m_context.imgqueue->maxConcurrentOperationCount();
        inputs.imgqueueSuspended = m_context.imgqueue->isSuspended();
    }
    // A missing feed queue counts as not suspended.
    inputs.queueSuspended = m_context.queue && m_context.queue->isSuspended();
    inputs.queueNr = state.queueNr.load();
    inputs.isCurrentlyLoadingImage = state.isCurrentlyLoadingImage.load();
    inputs.commentsImgVisible = state.commentsImgVisible.load();
    inputs.annotationsImgVisible = state.annotationsImgVisible.load();

    // The returned line replaces m_line, and its queueNr and loading flags go back into SyncState,
    // so the next tick starts from them.
    const StatusLine::Outcome outcome = StatusLine::setUpdateLabel(m_line, inputs);
    m_line = outcome.line;
    state.queueNr = outcome.queueNr;
    state.isCurrentlyLoading = outcome.isCurrentlyLoading;
    state.isCurrentlyLoadingImage = outcome.isCurrentlyLoadingImage;
    apply();
}

void ProgressStatus::setRefreshingState(bool refreshing)
{
    bool loadingImage = m_context.state.isCurrentlyLoadingImage.load();
    // loadingImage is stored back after the call, so StatusLine may change the image-loading flag
    // along with the line.
    StatusLine::setRefreshingState(refreshing, m_line, loadingImage);
    m_context.state.isCurrentlyLoadingImage = loadingImage;
    apply();
}

void ProgressStatus::showCachingHUD()
{
    // Each call flips the panel, so two calls in a row leave it as it was.
    m_line.cachingHUDVisible = !m_line.cachingHUDVisible;
    apply();
}

void ProgressStatus::setReloadMenuItemEnabled(bool enabled)
{
    m_line.reloadMenuItemEnabled = enabled;
    apply();
}

void ProgressStatus::hudStopResFeeds()
{
    OperationQueue *queue = m_context.queue;
    if (!queue)
        return;
    // The button toggles. A paused queue gives resume true: the button shows LoadStop, the
    // progress is 1, loading is on and the queue is unsuspended. A running queue gives LoadResume
    // and progress 0, the queue is suspended and the reads sent ahead are stopped.
    const bool resume = queue->isSuspended();
    m_line.hudStopFeedsImage
        = resume ? QStringLiteral("LoadStop.tif") : QStringLiteral("LoadResume.tif");
    m_context.state.isCurrentlyLoading = resume;
    setRefreshingState(resume);
    m_context.state.feedCacheIsSuspended = !resume;
    m_line.hudFeedsProgress = resume ? 1 : 0;
    queue->setSuspended(!resume);
    // Pausing also cancels the reads sent ahead by every open pass, whether they are waiting or
    // under way.
    if (!resume)
        m_context.readAhead.stopReadsInFlight();
    apply();
}

void ProgressStatus::hudStopResImgs()
{
    OperationQueue *queue = m_context.imgqueue;
    if (!queue)
        return;
    // The same toggle as the feed queue, without touching the loading state or the reads sent
    // ahead.
    const bool resume = queue->isSuspended();
    m_line.hudStopImgsImage
        = resume ? QStringLiteral("LoadStop.tif") : QStringLiteral("LoadResume.tif");
    m_context.state.imgCacheIsSuspended = !resume;
    m_line.hudImgProgress = resume ? 1 : 0;
    queue->setSuspended(!resume);
    apply();
}

void ProgressStatus::setUpdateLabelMaxValue(double, double) { }

void ProgressStatus::showhidePreview(bool) { }

QString ProgressStatus::generateHashForString(const QString &text)
{
    return GoogleConnector::generateHashForString(text);
}

QDateTime ProgressStatus::getLastRenewDate(const QString &streamId) const
{
    return RenewDates::getLastRenewDate(streamId, m_context.clock);
}

void ProgressStatus::setLastRenewDate(const QDateTime &date, const QString &streamId)
{
    RenewDates::setLastRenewDate(date, streamId);
}

QString ProgressStatus::articlesArchivePath(const QString &streamId)
{
    // The stream id is hashed, so any id maps to a single file name under the application support
    // folder.
    return Paths::applicationSupport() + QStringLiteral("/articles/")
        + generateHashForString(streamId);
}

void ProgressStatus::saveArticlesArrayController(const QString &streamId)
{
    // Without a stream id, nothing is written and no renew date is stamped.
    if (streamId.isEmpty())
        return;
    const QList<ArticlePtr> articles = m_context.articleList.content();
    OwnerOnlyFile::write(articlesArchivePath(streamId),
                         KeyedArchiver::archivedDataWithRootObject(articles));
    // The renew date comes from the context clock and is stamped only after the archive is
    // written.
    setLastRenewDate(m_context.clock.now(), streamId);
}

void ProgressStatus::updateQueueConcurrency()
{
    ThreadRegistry::instance().setTimerInterval(PeriodicRefresh::TimerName,
                                                PeriodicRefresh::syncIntervalMs());
    // The refresh timer takes the current sync interval first, whether or not the width changed.
    const qint64 width
        = UserDefaults::standardUserDefaults().integerForKey(QStringLiteral("concurrentupdates"));
    // The width is recorded even when it is below 1, so userDefaultsChanged does not reapply the
    // same value on every change.
    m_appliedConcurrency = width;
    // Without a usable preference (none registered) the queue keeps its width.
    if (m_context.queue && width >= 1)
        m_context.queue->setMaxConcurrentOperationCount(int(width));
}

void ProgressStatus::userDefaultsChanged()
{
    // Only a changed width calls updateQueueConcurrency, so a new sync interval alone does not
    // restart the refresh timer here.
    if (UserDefaults::standardUserDefaults().integerForKey(QStringLiteral("concurrentupdates"))
        != m_appliedConcurrency.load())
        updateQueueConcurrency();
}

void ProgressStatus::setSidebarLoading(const QString &streamId, bool state)
{
    m_context.setLoading(streamId, state);
}

void ProgressStatus::apply()
{
    m_context.status.applyStatusLine(m_line);
}

} // namespace tavik
