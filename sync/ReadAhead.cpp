/*
 * Lets a sync pass send service reads ahead onto an OperationQueue and take their replies back by
 * key, reading itself whenever no usable reply is there. Each thread opens at most one pass at a
 * time. sendAhead records an Entry under the pass and files it by step, then by arrival;
 * startWhatMayGo hands waiting entries to the queue while fewer than the queue's width are on it.
 * run() moves an entry from Queued to UnderWay to Ready or Abandoned, may chain a following read,
 * and wakes waiters; takeAhead waits for the entry and drops replies that a write could have made
 * stale. A stop cancels entries, and endPass waits until none is under way, so no read outlives
 * its pass.
 */
#include "sync/ReadAhead.h"

#include "data/parsers/PostsParser.h"
#include "data/reader/GetPosts.h"
#include "platform/OperationQueue.h"
#include "support/http/HttpTransport.h"
#include "sync/Clock.h"
#include "sync/StampCover.h"
#include "sync/SyncContext.h"

#include <QThread>
#include <optional>
#include <utility>

namespace tavik {

// One read sent ahead. It is shared by the pass's map, its waiting list and the queued operation,
// and any of these may outlive the others.
struct ReadAhead::Entry
{
    enum class State {
        Queued,
        UnderWay,
        Ready,
        // Cancelled, or taken back before it started: the pass sends it itself.
        Abandoned,
    };

    Read read;
    // When set, maps the reply bytes to a read that goes out after this one, under the same step.
    Next next;
    // The thread whose pass it belongs to, and that pass.
    QThread *owner = nullptr;
    quint64 passId = 0;
    // The step of the pass that needs it.
    int step = 0;
    // Given to the queue (under the lock).
    bool onQueue = false;
    State state = State::Queued;
    Reply reply;
    // The connector's write mark when the read started; mayShow compares it with the current mark.
    GoogleConnector::WriteMark sent;
    // When it went out (Unix seconds).
    qint64 sentAt = 0;
    // Set by either stop, by endPass, by the queue's cancellation or by takeAhead on a stop
    // request; the transfer sees it through the HTTP cancel scope.
    std::atomic<bool> cancel { false };
    // Dropped from the queue without having run; set without the lock, as
    // the queue drops operations while holding its own.
    std::atomic<bool> dropped { false };
};

ReadAhead::ReadAhead(GoogleConnector &connector, const Clock &clock)
    : m_connector(connector)
    , m_clock(clock)
{ }

ReadAhead::~ReadAhead() = default;

void ReadAhead::setQueue(OperationQueue *queue)
{
    m_queue = queue;
}

void ReadAhead::setEnabled(bool enabled)
{
    m_enabled = enabled;
}

bool ReadAhead::isEnabled() const
{
    return m_enabled.load();
}

namespace {
// The stop flag of the pass open on this thread.
thread_local const std::atomic<bool> *passStop = nullptr;
} // namespace

// A pass opened while this thread already has one does nothing and leaves the outer pass in
// charge. `stopsWhenBegun` is a stopsPressed() value taken earlier; beginPass compares it with the
// current count.
ReadAhead::Pass::Pass(ReadAhead &readAhead, std::optional<quint64> stopsWhenBegun)
    : m_readAhead(readAhead)
    , m_opened(readAhead.beginPass(m_stopped, stopsWhenBegun))
{
    if (!m_opened)
        return;
    // Set only once the pass is registered, so passStopped() reports this pass's own flag.
    passStop = &m_stopped;
    m_requestsEndWithTheStop.emplace(&m_stopped);
}

ReadAhead::Pass::~Pass()
{
    if (!m_opened)
        return;
    m_requestsEndWithTheStop.reset();
    passStop = nullptr;
    m_readAhead.endPass();
}

bool ReadAhead::passStopped()
{
    // False on a thread with no pass, so take() outside a pass always reads.
    return passStop != nullptr && passStop->load();
}

quint64 ReadAhead::passId() const
{
    QMutexLocker locker(&m_mutex);
    const auto pass = m_passes.constFind(QThread::currentThread());
    // 0 when this thread has no open pass.
    return pass == m_passes.cend() ? 0 : pass->id;
}

bool ReadAhead::isOpen(quint64 passId) const
{
    QMutexLocker locker(&m_mutex);
    // A linear search over the open passes, of which there is one per thread.
    for (const PassState &pass : m_passes) {
        if (pass.id == passId)
            return true;
    }
    return false;
}

bool ReadAhead::beginPass(std::atomic<bool> &stopped, std::optional<quint64> stopsWhenBegun)
{
    QMutexLocker locker(&m_mutex);
    QThread *const thread = QThread::currentThread();
    // A nested pass gets no entry of its own, so the outer pass's entries stay in place.
    if (m_passes.contains(thread))
        return false;
    PassState pass;
    pass.id = ++m_lastPassId;
    pass.ended = &stopped;
    // Stopped while it was starting: it ends as a pass stopped at its first
    // step does, before it sends anything.
    if (stopsWhenBegun && *stopsWhenBegun != m_stopsPressed) {
        // For example, the caller took stopsPressed() as 4 and stop was pressed once since, making
        // it 5. The pass then opens with both flags set: aheadWidth gives 0 and passStopped() is
        // true from the start.
        pass.stopped = true;
        stopped = true;
    }
    m_passes.insert(thread, pass);
    return true;
}

void ReadAhead::atStep(int step)
{
    QMutexLocker locker(&m_mutex);
    const auto pass = m_passes.find(QThread::currentThread());
    if (pass != m_passes.end())
        pass->step = step;
}

int ReadAhead::swapSendingStep(int step)
{
    QMutexLocker locker(&m_mutex);
    const auto pass = m_passes.find(QThread::currentThread());
    // -1 means "no sending step"; sendAheadFor then files reads under the pass's current step.
    if (pass == m_passes.end())
        return -1;
    return std::exchange(pass->sendingStep, step);
}

// While it lives, reads sent from this thread are filed under `step` instead of the pass's current
// step. The previous value is put back when it ends, so ForSteps can nest.
ReadAhead::ForStep::ForStep(ReadAhead &readAhead, int step)
    : m_readAhead(readAhead)
    , m_previous(readAhead.swapSendingStep(step))
{ }

ReadAhead::ForStep::~ForStep()
{
    m_readAhead.swapSendingStep(m_previous);
}

void ReadAhead::endPass()
{
    QMutexLocker locker(&m_mutex);
    // Taking the pass out first makes leaveQueue and startWhatMayGo ignore its entries from here
    // on.
    const PassState pass = m_passes.take(QThread::currentThread());
    for (const std::shared_ptr<Entry> &entry : pass.entries) {
        entry->cancel = true;
        if (entry->state == Entry::State::Queued)
            entry->state = Entry::State::Abandoned;
    }
    // Nothing of the pass may outlive it: the reads under way were told to
    // stop, and their transfers end at once.
    for (const std::shared_ptr<Entry> &entry : pass.entries) {
        // wait() releases the mutex, so run() can finish the read and wake this thread. Entries
        // that never started are already Abandoned and are not waited for.
        while (entry->state == Entry::State::UnderWay)
            m_settled.wait(&m_mutex);
    }
}

void ReadAhead::stopReadsInFlight()
{
    stop(false);
}

void ReadAhead::stopPasses()
{
    stop(true);
}

quint64 ReadAhead::stopsPressed() const
{
    QMutexLocker locker(&m_mutex);
    return m_stopsPressed;
}

void ReadAhead::stop(bool endPasses)
{
    QMutexLocker locker(&m_mutex);
    // Counting the presses lets a pass that begins later with an older count open already stopped.
    if (endPasses)
        ++m_stopsPressed;
    for (PassState &pass : m_passes) {
        pass.stopped = true;
        // Only stopPasses sets the pass's own flag, which makes take() return empty replies
        // instead of reading. stopReadsInFlight only stops sending ahead and cancels what was
        // sent.
        if (endPasses)
            *pass.ended = true;
        for (const std::shared_ptr<Entry> &entry : std::as_const(pass.entries))
            entry->cancel = true;
    }
}

int ReadAhead::aheadWidth() const
{
    return aheadWidth(QThread::currentThread());
}

// The queue is asked outside the lock, so that its lock and this one are
// never held together.
int ReadAhead::aheadWidth(QThread *owner) const
{
    OperationQueue *const queue = m_queue.load();
    if (!m_enabled.load() || !queue || queue->isSuspended())
        return 0;
    // A queue width below 1 still allows one read ahead.
    const int width = qMax(1, queue->maxConcurrentOperationCount());
    QMutexLocker locker(&m_mutex);
    const auto pass = m_passes.constFind(owner);
    // A pass stopped by either kind of stop sends nothing more ahead.
    return pass == m_passes.cend() || pass->stopped ? 0 : width;
}

void ReadAhead::sendAhead(const QString &key, Read read, Next next)
{
    sendAheadFor(QThread::currentThread(), key, std::move(read), std::move(next), std::nullopt);
}

void ReadAhead::sendAheadFor(QThread *owner, const QString &key, Read read, Next next,
                             std::optional<int> step)
{
    if (aheadWidth(owner) == 0)
        return;
    auto entry = std::make_shared<Entry>();
    entry->read = std::move(read);
    entry->next = std::move(next);
    entry->owner = owner;
    {
        QMutexLocker locker(&m_mutex);
        const auto pass = m_passes.find(owner);
        // A duplicate key keeps the first entry; the new read is dropped, not put in its place.
        if (pass == m_passes.end() || pass->stopped || pass->entries.contains(key))
            return;
        entry->passId = pass->id;
        // For example, a read sent inside a ForStep for step 1 while the pass is at step 0 is
        // filed under step 1. A following read from run() gets the step of the read it follows.
        entry->step = step.value_or(pass->sendingStep >= 0 ? pass->sendingStep : pass->step);
        pass->entries.insert(key, entry);
        // The waiting list is keyed by step, then by a per-pass counter, so earlier steps go first
        // and reads within a step go in the order sent: (0,5) before (1,2) before (1,3).
        pass->waiting.emplace(std::make_pair(entry->step, ++pass->sentAhead), entry);
    }
    startWhatMayGo(owner);
}

void ReadAhead::startWhatMayGo(QThread *owner)
{
    const int width = aheadWidth(owner);
    OperationQueue *const queue = m_queue.load();
    if (width == 0 || !queue)
        return;
    QList<std::shared_ptr<Entry>> going;
    {
        QMutexLocker locker(&m_mutex);
        const auto pass = m_passes.find(owner);
        if (pass == m_passes.end() || pass->stopped)
            return;
        // Fills the pass's slots up to the queue width. Entries the pass already took back are
        // skipped, but they still leave the list.
        while (pass->onQueue < width && !pass->waiting.empty()) {
            const std::shared_ptr<Entry> entry = pass->waiting.begin()->second;
            pass->waiting.erase(pass->waiting.begin());
            if (entry->state != Entry::State::Queued)
                continue;
            entry->onQueue = true;
            going.append(entry);
            ++pass->onQueue;
        }
    }
    // Added outside the lock, so the queue's lock is never held together with this one.
    for (const std::shared_ptr<Entry> &entry : std::as_const(going))
        addToQueue(*queue, entry);
}

void ReadAhead::addToQueue(OperationQueue &queue, const std::shared_ptr<Entry> &entry)
{
    // Dropped from the queue unrun (the stop button cancels what waits
    // there), the read is given back to the pass.
    auto unrun = std::shared_ptr<Entry>(entry.get(), [this, entry](Entry *) {
        entry->dropped = true;
        m_settled.wakeAll();
    });
    queue.addOperation([this, entry, unrun](const Operation &operation) {
        // A cancelled operation still calls run(), so the entry is abandoned and its slot on the
        // queue is freed.
        if (operation.isCancelled())
            entry->cancel = true;
        run(entry);
    });
}

void ReadAhead::leaveQueue(const std::shared_ptr<Entry> &entry)
{
    QMutexLocker locker(&m_mutex);
    const auto pass = m_passes.find(entry->owner);
    // The id check keeps a later pass on the same thread from losing a slot to a read of an
    // earlier pass.
    if (pass != m_passes.end() && pass->id == entry->passId)
        --pass->onQueue;
}

void ReadAhead::run(const std::shared_ptr<Entry> &entry)
{
    {
        QMutexLocker locker(&m_mutex);
        // A cancelled entry never starts its read: its slot is released and the next waiting read
        // is started instead.
        if (entry->state == Entry::State::Queued && entry->cancel.load())
            entry->state = Entry::State::Abandoned;
        if (entry->state != Entry::State::Queued) {
            locker.unlock();
            leaveQueue(entry);
            startWhatMayGo(entry->owner);
            return;
        }
        entry->state = Entry::State::UnderWay;
        // The write mark and the time are taken under the lock before the transfer, so a write
        // that begins during the read shows up as a changed mark.
        entry->sent = m_connector.writeMark();
        entry->sentAt = m_clock.unixSeconds();
    }
    Reply reply;
    {
        // Any stop that sets the entry's cancel flag ends the transfer.
        const HttpTransport::CancelScope scope(&entry->cancel);
        reply = entry->read();
    }
    // The read that follows is known now; it goes before this one is
    // handed over, so that a pass never ends with it unsent but queued, and
    // it may take this one's place on the queue.
    leaveQueue(entry);
    if (entry->next && !entry->cancel.load()) {
        const std::optional<FollowingRead> following = entry->next(reply.bytes);
        if (following)
            sendAheadFor(entry->owner, following->key, following->read, {}, entry->step);
    }
    {
        QMutexLocker locker(&m_mutex);
        entry->reply = std::move(reply);
        entry->state = entry->cancel.load() ? Entry::State::Abandoned : Entry::State::Ready;
        // The closures are released once the read is done, freeing what they captured; the entry
        // stays in the map until it is taken or the pass ends.
        entry->read = nullptr;
        entry->next = nullptr;
        m_settled.wakeAll();
    }
    // The slot freed above may now go to the next waiting read.
    startWhatMayGo(entry->owner);
}

ReadAhead::Reply ReadAhead::take(const QString &key, const Read &read)
{
    // A reply read ahead is used first. Failing that, a stopped pass gets an empty reply instead
    // of sending, and otherwise the read runs here on the caller's thread.
    if (std::optional<Reply> reply = takeAhead(key))
        return std::move(*reply);
    if (passStopped())
        return {};
    return read();
}

std::optional<ReadAhead::Reply> ReadAhead::takeAhead(const QString &key)
{
    std::shared_ptr<Entry> entry;
    {
        QMutexLocker locker(&m_mutex);
        const auto pass = m_passes.find(QThread::currentThread());
        // The entry is taken out of the map, so a second take of the same key reads directly.
        if (pass != m_passes.end())
            entry = pass->entries.take(key);
        // Not on the queue yet: its turn would come too late.
        if (entry && entry->state == Entry::State::Queued && !entry->onQueue)
            entry->state = Entry::State::Abandoned;
    }
    // A read still waiting in the queue starts as soon as those before it
    // end, unless the queue is paused, the read was stopped or dropped: then
    // the pass sends it itself. A read under way ends by its own deadline; a
    // stop of the pass's thread ends it sooner. A pass the stop button ended
    // sends nothing again: what it did not read, the next pass asks for.
    constexpr int StopCheckMs = 50;
    while (entry) {
        if (SyncContext::stopRequested())
            entry->cancel = true;
        const bool suspended = queueSuspended();
        QMutexLocker locker(&m_mutex);
        if (entry->state == Entry::State::Queued
            && (entry->cancel.load() || entry->dropped.load() || suspended))
            entry->state = Entry::State::Abandoned;
        // For example, the mark at the start was begun 7 with underWay 0. If no write has begun
        // since, begun is still 7 and the reply is used. Had a write begun (begun 8), or been
        // under way at the start, the loop breaks and the caller reads again.
        if (entry->state == Entry::State::Ready && mayShow(entry->sent)) {
            Reply reply = entry->reply;
            reply.sentAhead = entry->sentAt;
            return reply;
        }
        if (entry->state == Entry::State::Ready || entry->state == Entry::State::Abandoned)
            break;
        // Waits up to StopCheckMs for run() or a dropped operation to wake it, then checks the
        // stop request and the queue again.
        m_settled.wait(&m_mutex, StopCheckMs);
    }
    return std::nullopt;
}

bool ReadAhead::queueSuspended() const
{
    OperationQueue *const queue = m_queue.load();
    // No queue counts as paused, so a Queued entry is given back to the pass.
    return !queue || queue->isSuspended();
}

bool ReadAhead::mayShow(const GoogleConnector::WriteMark &sent) const
{
    return sent.underWay == 0 && m_connector.writeMark().begun == sent.begun;
}

QString ReadAhead::idsKey(const QString &query, const QString &since, const QString &number)
{
    // arg fills %1 with query, %2 with number and %3 with since: query "a&", since "100" and
    // number "20" give "stream/items/ids?a&n=20&ot=100".
    return QStringLiteral("stream/items/ids?%1n=%2&ot=%3").arg(query, number, since);
}

QString ReadAhead::itemsKey(const QString &idList)
{
    return QStringLiteral("stream/items/contents:") + idList;
}

ReadAhead::Reply ReadAhead::readIDs(const QString &query, const QString &since,
                                    const QString &number)
{
    // The bytes go in the second field; the first, the text field that readToken fills, stays
    // empty.
    return Reply { {}, m_connector.getIDsForFeedAsJSONUtf8(query, since, number) };
}

void ReadAhead::sendIDsAhead(const QString &query, const QString &since, const QString &number)
{
    sendAhead(idsKey(query, since, number),
              [this, query, since, number] { return readIDs(query, since, number); });
}

QByteArray ReadAhead::getIDsForFeedAsJSON(const QString &query, const QString &since,
                                          const QString &number, StampCover *cover)
{
    Reply reply = take(idsKey(query, since, number), [&] { return readIDs(query, since, number); });
    // The cover gets the reply's sentAhead stamp, which takeAhead sets only for replies read
    // ahead.
    if (cover)
        cover->cover(reply.sentAhead);
    return std::move(reply.bytes);
}

QString ReadAhead::objectIDsKey(const QString &query, const QString &since, const QString &number)
{
    // The suffix keeps this object-output read apart from the JSON read with the same arguments.
    return idsKey(query, since, number) + QStringLiteral("&output=object");
}

ReadAhead::Reply ReadAhead::readObjectIDs(const QString &query, const QString &since,
                                          const QString &number)
{
    return Reply { {}, m_connector.getIDsForFeedUtf8(query, since, number) };
}

void ReadAhead::sendObjectIDsAhead(const QString &query, const QString &since,
                                   const QString &number)
{
    sendAhead(objectIDsKey(query, since, number),
              [this, query, since, number] { return readObjectIDs(query, since, number); });
}

QByteArray ReadAhead::getIDsForFeed(const QString &query, const QString &since,
                                    const QString &number)
{
    return take(objectIDsKey(query, since, number),
                [&] { return readObjectIDs(query, since, number); })
        .bytes;
}

QString ReadAhead::jsonIDsKey(const QString &query, const QString &number)
{
    return QStringLiteral("stream/items/ids?%1n=%2&output=json").arg(query, number);
}

ReadAhead::Reply ReadAhead::readJSONIDs(const QString &query, const QString &number)
{
    return Reply { {}, m_connector.getJSONIDsUtf8ForFeed(query, number) };
}

void ReadAhead::sendJSONIDsAhead(const QString &query, const QString &number)
{
    sendAhead(jsonIDsKey(query, number),
              [this, query, number] { return readJSONIDs(query, number); });
}

QStringList ReadAhead::getJSONIDsForFeed(const QString &query, const QString &number)
{
    return GoogleConnector::genericIDsOfJSONList(getJSONIDsUtf8ForFeed(query, number));
}

QByteArray ReadAhead::getJSONIDsUtf8ForFeed(const QString &query, const QString &number)
{
    return take(jsonIDsKey(query, number), [&] { return readJSONIDs(query, number); }).bytes;
}

void ReadAhead::sendIDsAheadThenItems(const QString &query, const QString &since,
                                      const QString &number,
                                      std::function<QString(const QByteArray &idReply)> itemsBody)
{
    sendAhead(
        idsKey(query, since, number),
        [this, query, since, number] { return readIDs(query, since, number); },
        [this, itemsBody = std::move(itemsBody)](const QByteArray &idReply) {
            // The items body is built from the ids reply on the queue's thread, and run() files
            // the items read under the ids read's step.
            const QString body = itemsBody(idReply);
            return std::optional<FollowingRead>(
                { itemsKey(body), [this, body] { return readItems(body); } });
        });
}

void ReadAhead::sendItemsAhead(const QString &idList)
{
    sendAhead(itemsKey(idList), [this, idList] { return readItems(idList); });
}

bool ReadAhead::hasItemsAhead(const QString &idList) const
{
    QMutexLocker locker(&m_mutex);
    const auto pass = m_passes.constFind(QThread::currentThread());
    return pass != m_passes.cend() && pass->entries.contains(itemsKey(idList));
}

std::optional<QByteArray> ReadAhead::takeItemsAhead(const QString &idList)
{
    std::optional<Reply> reply = takeAhead(itemsKey(idList));
    if (!reply)
        return std::nullopt;
    return std::move(reply->bytes);
}

QByteArray ReadAhead::getPostsDataForIDs(const QString &idList)
{
    return take(itemsKey(idList), [&] { return readItems(idList); }).bytes;
}

ReadAhead::Reply ReadAhead::readItems(const QString &idList)
{
    GetPosts getPosts;
    getPosts.setGoogcon(&m_connector);
    // On a thread with no pass (a read ahead) nothing was prepared: the
    // token is asked for here.
    const QString token = take(TokenKey, [this] { return readToken(); }).text;
    return Reply { {}, getPosts.getPostsDataForIDsUtf8(idList, token) };
}

const QString ReadAhead::TokenKey = QStringLiteral("token");

ReadAhead::Reply ReadAhead::readToken()
{
    return Reply { m_connector.getToken(), {} };
}

void ReadAhead::sendTokenAhead()
{
    sendAhead(TokenKey, [this] { return readToken(); });
}

void ReadAhead::sendIDsAheadThenToken(const QString &query, const QString &since,
                                      const QString &number)
{
    sendAhead(
        idsKey(query, since, number),
        [this, query, since, number] { return readIDs(query, since, number); },
        [this](const QByteArray &idReply) {
            // No token read follows when the ids reply lists no id.
            if (PostsParser().parseIDsFromJSON(idReply).isEmpty())
                return std::optional<FollowingRead>();
            return std::optional<FollowingRead>({ TokenKey, [this] { return readToken(); } });
        });
}

QString ReadAhead::listKey(const ArchivedListRead &read)
{
    return QStringLiteral("list:") + read.pathAndQuery;
}

void ReadAhead::sendListAhead(const ArchivedListRead &read)
{
    sendAhead(listKey(read), [this, read] { return readList(read); });
}

QString ReadAhead::fetchArchivedList(const ArchivedListRead &read, quint64 *asked)
{
    const Reply reply = take(listKey(read), [&] { return readList(read); });
    // `asked` is the counter value taken when the request went out, whether it was read ahead or
    // read here.
    if (asked)
        *asked = reply.asked;
    return m_connector.archivedListText(read, { reply.answered, reply.bytes, reply.statusCode });
}

ReadAhead::Reply ReadAhead::readList(const ArchivedListRead &read)
{
    // Taken as the request goes out, not when the pass takes the reply: a
    // list read ahead shows the service as it was then.
    const quint64 asked = ++m_listsAsked;
    const ListReply reply = m_connector.fetchListReply(read);
    Reply answer { {}, reply.body, reply.answered, asked };
    answer.statusCode = reply.statusCode;
    return answer;
}

} // namespace tavik
