#include "sync/SyncState.h"

#include <QMutexLocker>

namespace tavik {

namespace {

template<typename T>
T copyOf(QMutex &mutex, const T &field)
{
    QMutexLocker locker(&mutex);
    return field;
}

template<typename T>
void replace(QMutex &mutex, T &field, const T &value)
{
    QMutexLocker locker(&mutex);
    field = value;
}

} // namespace

QString SyncState::cachingState() const
{
    return copyOf(m_mutex, m_cachingState);
}

void SyncState::setCachingState(const QString &text)
{
    replace(m_mutex, m_cachingState, text);
}

QString SyncState::currentFeed() const
{
    return copyOf(m_mutex, m_currentFeed);
}

void SyncState::setCurrentFeed(const QString &streamId)
{
    replace(m_mutex, m_currentFeed, streamId);
}

QList<SubscriptionObjectPtr> SyncState::allSubscriptions() const
{
    return copyOf(m_mutex, m_allSubscriptions);
}

void SyncState::setAllSubscriptions(const QList<SubscriptionObjectPtr> &list)
{
    replace(m_mutex, m_allSubscriptions, list);
}

void SyncState::editAllSubscriptions(
    const std::function<void(QList<SubscriptionObjectPtr> &)> &edit)
{
    QMutexLocker locker(&m_mutex);
    edit(m_allSubscriptions);
}

QList<SubscriptionObjectPtr> SyncState::allSubscriptionsSaved() const
{
    return copyOf(m_mutex, m_allSubscriptionsSaved);
}

void SyncState::setAllSubscriptionsSaved(const QList<SubscriptionObjectPtr> &list)
{
    replace(m_mutex, m_allSubscriptionsSaved, list);
}

QSet<QString> SyncState::allTags() const
{
    return copyOf(m_mutex, m_allTags);
}

void SyncState::setAllTags(const QSet<QString> &tags)
{
    replace(m_mutex, m_allTags, tags);
}

QStringList SyncState::allLabels() const
{
    return copyOf(m_mutex, m_allLabels);
}

void SyncState::setAllLabels(const QStringList &labels)
{
    replace(m_mutex, m_allLabels, labels);
}

QString SyncState::unreadGoogleText() const
{
    return copyOf(m_mutex, m_unreadGoogleText);
}

void SyncState::setUnreadGoogleText(const QString &text)
{
    replace(m_mutex, m_unreadGoogleText, text);
}

QMap<QString, QString> SyncState::allUnRead() const
{
    return copyOf(m_mutex, m_allUnRead);
}

void SyncState::setAllUnRead(const QMap<QString, QString> &counts)
{
    replace(m_mutex, m_allUnRead, counts);
}

QList<ArticlePtr> SyncState::latestUnreadArticles() const
{
    return copyOf(m_mutex, m_latestUnreadArticles);
}

void SyncState::setLatestUnreadArticles(const QList<ArticlePtr> &articles)
{
    replace(m_mutex, m_latestUnreadArticles, articles);
}

QSet<QString> SyncState::renewArray() const
{
    return copyOf(m_mutex, m_renewArray);
}

void SyncState::addToRenewArray(const QString &streamId)
{
    QMutexLocker locker(&m_mutex);
    m_renewArray.insert(streamId);
}

void SyncState::setRenewArray(const QSet<QString> &streams)
{
    replace(m_mutex, m_renewArray, streams);
}

} // namespace tavik
