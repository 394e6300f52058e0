#pragma once

#include "sync/StatusLineState.h"

#include <QDateTime>
#include <QString>
#include <atomic>

namespace tavik {

class SyncContext;

// The status line, the caching panel and the reload button, refreshed four
// times a second from what the workers report in `cachingState`; the
// per-stream renew dates and list archives. The widgets' state lives here
// and is touched on the main thread only.
class ProgressStatus
{
public:
    explicit ProgressStatus(SyncContext &context);

    // The status thread: a 0.25 s timer on a low-priority thread of its own.
    bool updateTimer();
    // One tick: queues setUpdateLabel() on the main thread, never waiting.
    void updateFeedsNeedToRenew();
    void setUpdateLabelTo();
    // Main thread.
    void setUpdateLabel();
    void setRefreshingState(bool refreshing);
    void showCachingHUD();
    void setReloadMenuItemEnabled(bool enabled);
    void hudStopResFeeds();
    void hudStopResImgs();
    // Accepted and ignored.
    void setUpdateLabelMaxValue(double value, double maxValue);
    void showhidePreview(bool show);

    static QString generateHashForString(const QString &text);
    QDateTime getLastRenewDate(const QString &streamId) const;
    static void setLastRenewDate(const QDateTime &date, const QString &streamId);
    // Main thread: archives the visible list under the stream's hash in
    // "articles" and stamps its renew date.
    void saveArticlesArrayController(const QString &streamId);
    static QString articlesArchivePath(const QString &streamId);
    // Restarts the refresh timer with the current "syncinterval" and applies
    // "concurrentupdates" to the feed queue.
    void updateQueueConcurrency();
    // A user default changed: applies "concurrentupdates" when it is not
    // the value last applied.
    void userDefaultsChanged();
    void setSidebarLoading(const QString &streamId, bool state);

    const StatusLineState &statusLine() const { return m_line; }

    static inline const QString TimerName = QStringLiteral("status");
    static constexpr int TickMs = 250;

private:
    void apply();

    SyncContext &m_context;
    StatusLineState m_line;
    std::atomic<qint64> m_appliedConcurrency { -1 };
};

} // namespace tavik
