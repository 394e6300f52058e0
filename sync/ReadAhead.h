#pragma once

#include "data/reader/GoogleConnector.h"
#include "support/http/HttpTransport.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QWaitCondition>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QThread;

namespace tavik {

class Clock;
class OperationQueue;
class StampCover;

// Sends a pass's independent reads of the reader service before the pass
// comes to them, on the feed queue (so at most "concurrentupdates" at a
// time), while the pass goes on storing the replies it has. The pass still
// asks for every reply at the step where it needs it and applies it there:
// a reply prepared for exactly that request is handed over, one still on
// its way is waited for, anything else is sent then, on the pass's thread,
// as if nothing had been read ahead. So the store ends as a pass that reads
// one request at a time leaves it.
//
// A read is known by its route and its parameters. A reply is handed over
// only to the thread that sent it ahead, within the same pass, and only when
// no write to the service was under way when it was sent nor begun since:
// such a reply may not show the write, so the request is sent again.
//
// The caching panel's pause ends the reads on their way (their transfers are
// abandoned), nothing more is sent ahead in the running pass and those
// waiting in the queue do not start; the pass sends what it still needs
// itself, as before. The stop button ends the running passes, and those
// still starting: their reads, ahead or their own, are abandoned and never
// sent again, and each pass ends at its next step. When a pass ends, what it did not use is cancelled
// and waited for.
//
// A reply read ahead shows the service as it was when the read went out, so
// the lists a stamp covers hand that moment over with their reply (see
// StampCover).
class ReadAhead
{
public:
    // `clock` tells when a read went out.
    ReadAhead(GoogleConnector &connector, const Clock &clock);
    ~ReadAhead();
    ReadAhead(const ReadAhead &) = delete;
    ReadAhead &operator=(const ReadAhead &) = delete;

    // The queue the reads go on; none: nothing is read ahead.
    void setQueue(OperationQueue *queue);
    // Off: every read is sent when the pass comes to it, one at a time.
    void setEnabled(bool enabled);
    bool isEnabled() const;

    // Reads sent ahead belong to the pass open on the sending thread; with no
    // pass open, nothing is sent ahead. Passes do not nest.
    class Pass
    {
    public:
        // `stopsWhenBegun`: stopsPressed() when the work the pass belongs to
        // was begun, on whatever thread; a stop pressed since then ends the
        // pass as soon as it opens.
        explicit Pass(ReadAhead &readAhead, std::optional<quint64> stopsWhenBegun = std::nullopt);
        ~Pass();
        Pass(const Pass &) = delete;
        Pass &operator=(const Pass &) = delete;

        // Whether the stop button ended it.
        bool wasStopped() const { return m_stopped.load(); }

    private:
        ReadAhead &m_readAhead;
        std::atomic<bool> m_stopped { false };
        const bool m_opened;
        // Every request of the pass's own thread ends with the pass's stop,
        // also those sent through layers that build their requests themselves.
        std::optional<HttpTransport::CancelScope> m_requestsEndWithTheStop;
    };

    // Whether the stop button ended the pass open on the calling thread.
    static bool passStopped();
    // The pass open on the calling thread (a later pass has a greater id),
    // 0 when none is.
    quint64 passId() const;
    // Whether the pass `passId` is open still, on whatever thread.
    bool isOpen(quint64 passId) const;

    // --- The reads ---------------------------------------------------------
    // GoogleConnector::getIDsForFeedAsJSON. A reply that was read ahead
    // gives `cover` the moment it went out.
    void sendIDsAhead(const QString &query, const QString &since, const QString &number);
    QByteArray getIDsForFeedAsJSON(const QString &query, const QString &since,
                                   const QString &number, StampCover *cover = nullptr);
    // GoogleConnector::getIDsForFeed (the service's object form).
    void sendObjectIDsAhead(const QString &query, const QString &since, const QString &number);
    QByteArray getIDsForFeed(const QString &query, const QString &since, const QString &number);
    // GoogleConnector::getJSONIDsForFeed (whose request takes no lower bound).
    void sendJSONIDsAhead(const QString &query, const QString &number);
    QStringList getJSONIDsForFeed(const QString &query, const QString &number);
    // The same reply's bytes, for a reader that tells a list that never came
    // from an empty one.
    QByteArray getJSONIDsUtf8ForFeed(const QString &query, const QString &number);
    // An id list whose reply decides an item list (`itemsBody`, as
    // getPostsDataForIDs takes it): the items are sent ahead as soon as the
    // ids are in.
    void sendIDsAheadThenItems(const QString &query, const QString &since, const QString &number,
                               std::function<QString(const QByteArray &idReply)> itemsBody);
    // GetPosts::getPostsDataForIDsUtf8 (null when no reply came). The pass's
    // own item requests take the edit token sent ahead for them, if any.
    void sendItemsAhead(const QString &idList);
    QByteArray getPostsDataForIDs(const QString &idList);
    // Whether the calling thread's pass sent that item list ahead and has
    // not taken its reply yet.
    bool hasItemsAhead(const QString &idList) const;
    // The reply to that item list sent ahead, once it is in; none when it
    // was not sent ahead, or was not sent after all, or may not show a
    // write. Never sends the request itself.
    std::optional<QByteArray> takeItemsAhead(const QString &idList);
    // The edit token the pass's next item request of its own sends: its
    // ids are stored first, so only the token can go before.
    void sendTokenAhead();
    // An id list whose reply, when it holds an id, has the pass load items
    // of its own: the edit token is sent ahead once the ids are in.
    void sendIDsAheadThenToken(const QString &query, const QString &since, const QString &number);

    // GoogleConnector::fetchArchivedList: only the reply is read ahead; the
    // archive is read or written at the list's own step, in the pass's order.
    // `asked`, when given, gets the list's place in the order the list reads
    // went out in, on every thread, ahead or not: a reply that comes late
    // can tell it was asked for before another that came first.
    void sendListAhead(const ArchivedListRead &read);
    QString fetchArchivedList(const ArchivedListRead &read, quint64 *asked = nullptr);

    // How many reads the calling thread's pass may have on their way at once;
    // 0 when it may send nothing ahead (no pass, turned off, stopped, paused).
    int aheadWidth() const;

    // Reads go out in the order the pass needs them, not in the order they
    // were sent ahead: at most the width are on their way, and when one
    // ends, the read for the earliest step goes next (among equals, the one
    // sent first). A read belongs to the step the pass is at when it is sent
    // ahead, or to the one named by a `ForStep` open on that thread; a read
    // that follows from another's reply belongs to the other's step. A read
    // the pass asks for before its turn has come is sent by the pass itself.
    void atStep(int step);
    class ForStep
    {
    public:
        ForStep(ReadAhead &readAhead, int step);
        ~ForStep();
        ForStep(const ForStep &) = delete;
        ForStep &operator=(const ForStep &) = delete;

    private:
        ReadAhead &m_readAhead;
        const int m_previous;
    };

    // The pause (and the engine's end): the reads on their way are abandoned
    // and the passes send what they need themselves.
    void stopReadsInFlight();
    // The stop button: the running passes end, and send nothing more.
    void stopPasses();
    // How often the stop button was pressed so far. Work that opens its pass
    // only later (on a worker being started, after a sign-in) takes it when
    // it begins, so that a stop pressed in between ends it too, and a stop
    // pressed before it began does not.
    quint64 stopsPressed() const;

private:
    struct Entry;
    // Id and item lists come back as the reply's bytes, which their readers
    // take as they are; the edit token as text.
    struct Reply
    {
        QString text;
        QByteArray bytes;
        // For a list with an archive: whether any reply came, and its place
        // in the order the lists were asked for.
        bool answered = false;
        quint64 asked = 0;
        // When it went out, for one that was read ahead (Unix seconds).
        std::optional<qint64> sentAhead = std::nullopt;
        // For a list with an archive: the status its reply came with.
        int statusCode = 0;
    };
    using Read = std::function<Reply()>;
    struct FollowingRead
    {
        QString key;
        Read read;
    };
    // From a reply, the read that follows it, when the reply decides one.
    using Next = std::function<std::optional<FollowingRead>(const QByteArray &reply)>;

    void sendAhead(const QString &key, Read read, Next next = {});
    void sendAheadFor(QThread *owner, const QString &key, Read read, Next next,
                      std::optional<int> step);
    // Puts the pass's next waiting reads on the queue while fewer than the
    // width of them are there.
    void startWhatMayGo(QThread *owner);
    void addToQueue(OperationQueue &queue, const std::shared_ptr<Entry> &entry);
    void leaveQueue(const std::shared_ptr<Entry> &entry);
    // The step the calling thread's pass sends reads ahead for; swaps in
    // `step`, answering the one before.
    int swapSendingStep(int step);
    int aheadWidth(QThread *owner) const;
    Reply take(const QString &key, const Read &read);
    // The reply read ahead for `key`, waited for while it is on its way.
    std::optional<Reply> takeAhead(const QString &key);
    void run(const std::shared_ptr<Entry> &entry);
    // False when the thread has a pass open already.
    bool beginPass(std::atomic<bool> &stopped, std::optional<quint64> stopsWhenBegun);
    // Ends the reads on their way and sends nothing more ahead; with
    // `endPasses`, the passes end too.
    void stop(bool endPasses);
    void endPass();
    Reply readItems(const QString &idList);
    Reply readIDs(const QString &query, const QString &since, const QString &number);
    Reply readObjectIDs(const QString &query, const QString &since, const QString &number);
    Reply readJSONIDs(const QString &query, const QString &number);
    Reply readList(const ArchivedListRead &read);
    bool mayShow(const GoogleConnector::WriteMark &sent) const;
    // No queue counts as paused: nothing waiting in it would start.
    bool queueSuspended() const;

    static QString idsKey(const QString &query, const QString &since, const QString &number);
    static QString objectIDsKey(const QString &query, const QString &since, const QString &number);
    static QString jsonIDsKey(const QString &query, const QString &number);
    static QString itemsKey(const QString &idList);
    static QString listKey(const ArchivedListRead &read);
    static const QString TokenKey;
    Reply readToken();

    GoogleConnector &m_connector;
    const Clock &m_clock;
    std::atomic<OperationQueue *> m_queue { nullptr };
    std::atomic<bool> m_enabled { true };
    std::atomic<quint64> m_listsAsked { 0 };

    struct PassState
    {
        // Tells a pass from a later one of the same thread.
        quint64 id = 0;
        QHash<QString, std::shared_ptr<Entry>> entries;
        // Sent ahead but not yet on the queue, by step, then in the order
        // sent. Those the pass asked for meanwhile are skipped when their
        // turn comes.
        std::map<std::pair<int, quint64>, std::shared_ptr<Entry>> waiting;
        quint64 sentAhead = 0;
        // On the queue and not yet ended.
        int onQueue = 0;
        int step = 0;
        // -1: the step the pass is at.
        int sendingStep = -1;
        // By the stop or the pause: nothing more is sent ahead.
        bool stopped = false;
        // The pass's own flag, which only the stop button sets.
        std::atomic<bool> *ended = nullptr;
    };

    mutable QMutex m_mutex;
    // Wakes whoever waits for a read under way.
    QWaitCondition m_settled;
    // By the thread that opened the pass.
    QHash<QThread *, PassState> m_passes;
    quint64 m_lastPassId = 0;
    quint64 m_stopsPressed = 0;
};

} // namespace tavik
