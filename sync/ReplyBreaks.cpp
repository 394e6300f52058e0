#include "sync/ReplyBreaks.h"

#include <QThread>
#include <iterator>

namespace tavik {

quint64 ReplyBreaks::beginLoad(quint64 readAheadPass)
{
    QMutexLocker locker(&m_mutex);
    const quint64 pass = readAheadPass != 0 ? readAheadPass : ++m_lastLonePass;
    // Threads come and go; a count dropped while its pass still runs only
    // lets that pass go on a little longer.
    constexpr qsizetype MostThreads = 32;
    if (m_threads.size() > MostThreads)
        m_threads.removeIf(
            [](const auto &thread) { return thread.key() != QThread::currentThread(); });
    ThreadPass &thread = m_threads[QThread::currentThread()];
    if (thread.pass != pass)
        thread = { pass, 0 };
    return pass;
}

QHash<qint64, quint64> &ReplyBreaks::rowsOf(Rows rows)
{
    return rows == Rows::Items ? m_items : m_shares;
}

const QHash<qint64, quint64> &ReplyBreaks::rowsOf(Rows rows) const
{
    return rows == Rows::Items ? m_items : m_shares;
}

void ReplyBreaks::setAside(Rows rows, const QList<qint64> &genericIDs, quint64 pass)
{
    QMutexLocker locker(&m_mutex);
    QHash<qint64, quint64> &setAside = rowsOf(rows);
    for (const qint64 genericID : genericIDs)
        setAside.insert(genericID, pass);
}

ReplyBreaks::SetAside ReplyBreaks::setAside(Rows rows, quint64 pass) const
{
    QMutexLocker locker(&m_mutex);
    SetAside split;
    const QHash<qint64, quint64> &setAside = rowsOf(rows);
    for (auto row = setAside.cbegin(); row != setAside.cend(); ++row)
        (row.value() == pass ? split.inPass : split.before).append(row.key());
    return split;
}

void ReplyBreaks::keepOnly(Rows rows, const QSet<qint64> &kept)
{
    QMutexLocker locker(&m_mutex);
    QHash<qint64, quint64> &setAside = rowsOf(rows);
    for (auto row = setAside.begin(); row != setAside.end();)
        row = kept.contains(row.key()) ? std::next(row) : setAside.erase(row);
}

QList<qint64> ReplyBreaks::allSetAside(Rows rows) const
{
    QMutexLocker locker(&m_mutex);
    return rowsOf(rows).keys();
}

int ReplyBreaks::brokenInARow(quint64 pass) const
{
    QMutexLocker locker(&m_mutex);
    const ThreadPass thread = m_threads.value(QThread::currentThread());
    return thread.pass == pass ? thread.brokenInARow : 0;
}

void ReplyBreaks::setBrokenInARow(quint64 pass, int count)
{
    QMutexLocker locker(&m_mutex);
    m_threads[QThread::currentThread()] = { pass, count };
}

} // namespace tavik
