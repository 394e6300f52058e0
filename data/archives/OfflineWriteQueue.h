#pragma once

#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <optional>

namespace tavik {

class EGODatabase;

// The queue of writes to the reader service that failed, kept in the
// account database's gReaderActionCache for a later replay with a fresh edit
// token. Each row holds the request's URL and its body (the edit token cut
// off), each enciphered with the queue key and Base64-encoded, the time of
// queuing and two counters: `done` (1 once the replay was accepted) and
// `retry` (failed replays so far). A row is pending while done = 0 and
// retry < MaxReplays.
//
// Each row is marked by its own row id: the cipher is deterministic, so the
// same write queued twice is two rows with the same text, and marking by the
// text would mark a twin that was never sent.
//
// A write that sets one state of one item (star or unstar, read or unread,
// like or unlike, share or unshare, a label on or off a subscription) also
// stores that item and state in clear (itemID, flag) with the value it sets:
// the store already holds the same facts in clear, and the engine needs them
// in SQL to keep the user's pending writes from being undone. Only the
// user's last word per item and state is ever sent: a newer write to the
// same URL, queued or delivered directly, retires the older queued ones
// unsent (the cipher is deterministic, so equal URLs are equal column texts).
//
// Class operations only; any thread may call them, none inside a batch of
// its own (an insert that waits for a lock must not hold the connection).
class OfflineWriteQueue
{
public:
    OfflineWriteQueue() = delete;

    // One pending row, as stored: `url` and `body` are the enciphered column
    // texts (decode() gives their plain text); `rowID` marks the row.
    struct Entry
    {
        qint64 rowID = 0;
        QString url;
        QString body;
        int retry = 0;

        bool operator==(const Entry &) const = default;
    };

    // The item and the state a write sets. `flag` is the articles column it
    // sets ("unread", "favored", "shared", "like") with `value`, or
    // "label:" and the label for a subscription's label, whose item is the
    // subscription's stream id. Empty for every other write (a followed
    // link, say), which nothing supersedes.
    struct WriteKey
    {
        QString itemID;
        QString flag;
        int value = 0;

        bool isValid() const { return !flag.isEmpty(); }
        bool operator==(const WriteKey &) const = default;
    };

    // A write is replayed at most this many times (retry 0 to 10).
    static constexpr int MaxReplays = 11;
    static constexpr unsigned LineLength = 2048;

    // Queues one failed write: `url` as sent and `body` as sent, whose edit
    // token is cut off here. An insert that fails (the database locked by
    // another process beyond its busy time-out, say) is tried once more;
    // when that fails too the write is lost, which is logged as an error
    // naming the request (never its body) and answered NO. NO, and nothing
    // queued, also when either text is null.
    static bool add(const QString &url, const QString &body);

    // The rows still to replay.
    static qint64 pendingCount();
    // The same rows, oldest first.
    static QList<Entry> pending();
    // The names of the labels the pending rows put on items ("Cooking" for
    // "user/-/label/Cooking"): the service names none of them before the
    // row is sent.
    static QSet<QString> labelNamesAddedByPending();

    // Whether the row is still to be sent: a newer write may have retired it
    // since it was read.
    static bool isPending(const Entry &entry);

    // The replay was accepted: the row is done.
    static bool markDone(const Entry &entry);
    // The replay failed: the row gets entry.retry + 1.
    static bool countRetry(const Entry &entry);
    // The item and state the row's write sets, as stored in clear; invalid
    // for a write without one or a row no longer there.
    static WriteKey storedWriteKey(const Entry &entry);
    // The row will never be sent (not a request to the reader service's API,
    // or superseded): it leaves the pending set as abandoned, without
    // counting as sent.
    static bool retire(const Entry &entry);

    // Retires, unsent, every pending row that an older program version or an
    // interrupted queuing left behind a newer write for the same item and state.
    static bool retireSuperseded();
    // A write of `url` and `body` reached the service directly: every queued
    // write for the same item and state is older, and is retired unsent.
    static bool retireSupersededBy(const QString &url, const QString &body);

    // Deletes the rows that are done or abandoned; run when the database is
    // opened, before anything queues or replays.
    static void removeFinished(EGODatabase &database);
    // Gives a queue of an older program version its item and state columns
    // and fills them from the rows' decoded text. Run when the database is
    // opened, after removeFinished().
    static void addWriteKeyColumns(EGODatabase &database);

    // Held by a replay from its look at a row until the row's outcome is
    // recorded, and by a direct write of a kind that is queued until its
    // superseding is recorded: otherwise a replay of an older star could
    // reach the service after a direct unstar of the same item.
    static QMutex &writeOrder();

    // The item and state of a write, from its plain url and body: "i=" is the
    // item, "a="/"r=" the state added or removed.
    static WriteKey writeKey(const QString &url, const QString &body);

    // Whether a queued URL may be replayed at all: only to the configured
    // reader service's API over a channel the bearer token may use. The rows
    // come from a database file, and a row pointing anywhere else would be
    // sent with a fresh edit token and the bearer token.
    static bool isReplayableURL(const QString &url);

    // The body as it is queued: up to and including its first "&T=", so that
    // the replay only has to append a fresh token. A body without a token is
    // kept whole.
    static QString bodyWithoutToken(const QString &body);
    // The column text of `text`: AES-256 under the queue key, Base64 in lines
    // of LineLength. Null when it cannot be enciphered.
    static QString encode(const QString &text);
    // The plain text of a column; nullopt when it does not decipher under
    // the current queue key.
    static std::optional<QString> decode(const QString &stored);
};

} // namespace tavik
