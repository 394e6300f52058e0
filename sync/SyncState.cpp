#include "sync/SyncState.h"

#include <QMutexLocker>
#include <algorithm>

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

qint64 SyncState::renameLabel(const QString &oldLabel, const QString &newLabel)
{
    QMutexLocker locker(&m_mutex);
    const bool merging = m_allLabels.contains(newLabel) && !m_allTags.contains(newLabel);
    // Labelled items of a tag of that name belong to the folder now.
    m_allTags.remove(newLabel);
    if (m_allLabels.contains(newLabel))
        m_allLabels.removeAll(oldLabel);
    else
        std::replace(m_allLabels.begin(), m_allLabels.end(), oldLabel, newLabel);
    for (SubscriptionObjectPtr &subscription : m_allSubscriptions) {
        QStringList cats = subscription->cats();
        if (!cats.contains(oldLabel))
            continue;
        cats.removeAll(oldLabel);
        if (!cats.contains(newLabel))
            cats.append(newLabel);
        // Readers may hold the old object: it is replaced, not changed.
        auto renamed = std::make_shared<SubscriptionObject>(*subscription);
        renamed->setCats(cats);
        subscription = renamed;
    }
    const QString moved = m_allUnRead.take(oldLabel);
    if (!merging) {
        // Counts asked for after the rename name the new label already.
        if (moved.isNull())
            return m_allUnRead.value(newLabel).toLongLong();
        m_allUnRead.insert(newLabel, moved);
        return moved.toLongLong();
    }
    // An item belongs to one feed, so the folder's count is its feeds' sum.
    qint64 count = 0;
    QSet<QString> counted;
    for (const SubscriptionObjectPtr &subscription : std::as_const(m_allSubscriptions)) {
        const QString feed = subscription->idname();
        if (subscription->cats().contains(newLabel) && !counted.contains(feed)) {
            counted.insert(feed);
            count += m_allUnRead.value(feed).toLongLong();
        }
    }
    if (count > 0)
        m_allUnRead.insert(newLabel, QString::number(count));
    else
        m_allUnRead.remove(newLabel);
    return count;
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
