#include "sync/ReplyBreaks.h"

#include <QThread>
#include <iterator>

namespace tavik {

void ReplyBreaks::setPassOpen(std::function<bool(quint64)> passOpen)
{
    QMutexLocker locker(&m_mutex);
    m_passOpen = std::move(passOpen);
}

quint64 ReplyBreaks::beginLoad(quint64 readAheadPass)
{
    QMutexLocker locker(&m_mutex);
    const quint64 pass = readAheadPass != 0 ? readAheadPass : ++m_lastLonePass;
    if (readAheadPass == 0)
        m_liveLonePasses.insert(pass);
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
    QHash<qint64, EmptyReplies> &empty = emptyRepliesOf(rows);
    for (auto row = empty.begin(); row != empty.end();)
        row = kept.contains(row.key()) ? std::next(row) : empty.erase(row);
}

QHash<qint64, ReplyBreaks::EmptyReplies> &ReplyBreaks::emptyRepliesOf(Rows rows)
{
    return rows == Rows::Items ? m_emptyItems : m_emptyShares;
}

int ReplyBreaks::countEmptyReply(Rows rows, qint64 genericID, quint64 pass)
{
    QMutexLocker locker(&m_mutex);
    EmptyReplies &empty = emptyRepliesOf(rows)[genericID];
    if (empty.lastPass != pass) {
        empty.lastPass = pass;
        ++empty.passes;
    }
    return empty.passes;
}

void ReplyBreaks::forgetEmptyReplies(Rows rows, const QList<qint64> &genericIDs)
{
    QMutexLocker locker(&m_mutex);
    QHash<qint64, EmptyReplies> &empty = emptyRepliesOf(rows);
    for (const qint64 genericID : genericIDs)
        empty.remove(genericID);
}

QList<qint64> ReplyBreaks::allSetAside(Rows rows) const
{
    QMutexLocker locker(&m_mutex);
    return rowsOf(rows).keys();
}

void ReplyBreaks::endLoad(quint64 pass)
{
    QMutexLocker locker(&m_mutex);
    if (!isLonePass(pass))
        return;
    m_liveLonePasses.remove(pass);
    m_ledgers.removeIf([pass](const Ledger &ledger) { return ledger.pass == pass; });
}

bool ReplyBreaks::isLive(quint64 pass) const
{
    if (isLonePass(pass))
        return m_liveLonePasses.contains(pass);
    return !m_passOpen || m_passOpen(pass);
}

QHash<qint64, int> &ReplyBreaks::ledgerOf(Asks asks, quint64 pass)
{
    for (Ledger &ledger : m_ledgers) {
        if (ledger.asks == asks && ledger.pass == pass)
            return ledger.times;
    }
    // Passes follow each other, and a few run side by side (the window's
    // own loads are passes of their own, many during a long first sync):
    // only the ledgers of passes that ended go, as a pass that lost its
    // ledger would ask its rows again past the bound.
    m_ledgers.removeIf([this](const Ledger &ledger) { return !isLive(ledger.pass); });
    // Without word of which passes are open, those begun last are kept.
    constexpr qsizetype MostPassLedgers = 16;
    if (!m_passOpen) {
        qsizetype passLedgers = 0;
        for (const Ledger &ledger : std::as_const(m_ledgers))
            passLedgers += isLonePass(ledger.pass) ? 0 : 1;
        for (auto ledger = m_ledgers.begin();
             passLedgers >= MostPassLedgers && ledger != m_ledgers.end();) {
            if (isLonePass(ledger->pass)) {
                ++ledger;
                continue;
            }
            ledger = m_ledgers.erase(ledger);
            --passLedgers;
        }
    }
    m_ledgers.append({ asks, pass, {} });
    return m_ledgers.last().times;
}

const ReplyBreaks::Ledger *ReplyBreaks::findLedger(Asks asks, quint64 pass) const
{
    for (const Ledger &ledger : m_ledgers) {
        if (ledger.asks == asks && ledger.pass == pass)
            return &ledger;
    }
    return nullptr;
}

void ReplyBreaks::countAsks(Asks asks, quint64 pass, const QList<qint64> &genericIDs)
{
    QMutexLocker locker(&m_mutex);
    QHash<qint64, int> &times = ledgerOf(asks, pass);
    for (const qint64 genericID : genericIDs)
        ++times[genericID];
}

QList<int> ReplyBreaks::timesAsked(Asks asks, quint64 pass, const QList<qint64> &genericIDs) const
{
    QMutexLocker locker(&m_mutex);
    QList<int> times(genericIDs.size(), 0);
    if (const Ledger *ledger = findLedger(asks, pass)) {
        for (qsizetype i = 0; i < genericIDs.size(); ++i)
            times[i] = ledger->times.value(genericIDs.at(i));
    }
    return times;
}

QList<qint64> ReplyBreaks::notToAsk(Asks asks, quint64 pass) const
{
    QMutexLocker locker(&m_mutex);
    QList<qint64> rows;
    if (const Ledger *ledger = findLedger(asks, pass)) {
        for (auto row = ledger->times.cbegin(); row != ledger->times.cend(); ++row) {
            if (row.value() >= MostAsksInPass)
                rows.append(row.key());
        }
    }
    for (auto row = m_inFlight.cbegin(); row != m_inFlight.cend(); ++row) {
        if (row.value().first == asks && row.value().second != pass)
            rows.append(row.key());
    }
    // A load with no pass of its own (the window's load of a feed it
    // subscribed to) selects every waiting row, those of other feeds too:
    // the rows a pass still open has asked for are that pass's to ask,
    // within its bound, so that the two loads do not each spend a bound on
    // one row.
    if (isLonePass(pass)) {
        for (const Ledger &ledger : m_ledgers) {
            if (ledger.asks == asks && !isLonePass(ledger.pass) && isLive(ledger.pass))
                rows += ledger.times.keys();
        }
    }
    return rows;
}

ReplyBreaks::InFlight::InFlight(ReplyBreaks &breaks, Asks asks, quint64 pass,
                                const QList<qint64> &genericIDs)
    : m_breaks(breaks)
    , m_request(asks, pass)
    , m_genericIDs(genericIDs)
{
    QMutexLocker locker(&m_breaks.m_mutex);
    for (const qint64 genericID : m_genericIDs)
        m_breaks.m_inFlight.insert(genericID, m_request);
}

ReplyBreaks::InFlight::~InFlight()
{
    QMutexLocker locker(&m_breaks.m_mutex);
    // One entry each: another request of the same pass may hold the row too.
    for (const qint64 genericID : m_genericIDs) {
        const auto entry = m_breaks.m_inFlight.find(genericID, m_request);
        if (entry != m_breaks.m_inFlight.end())
            m_breaks.m_inFlight.erase(entry);
    }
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
