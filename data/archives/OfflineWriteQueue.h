#pragma once

#include <QList>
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
// Rows are told apart by their stored url and body, not by a row id: the
// cipher is deterministic, so the same write queued twice is two rows with
// the same text, and both are marked by one statement.
//
// Class operations only; any thread may call them, none inside a batch of
// its own (an insert that waits for a lock must not hold the connection).
class OfflineWriteQueue
{
public:
    OfflineWriteQueue() = delete;

    // One pending row, as stored: `url` and `body` are the enciphered column
    // texts, which are also the row's key for markDone(), countRetry() and
    // retire(); decode() gives their plain text.
    struct Entry
    {
        QString url;
        QString body;
        int retry = 0;

        bool operator==(const Entry &) const = default;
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

    // The replay was accepted: every row with this url and body is done.
    static bool markDone(const Entry &entry);
    // The replay failed: every row with this url and body gets entry.retry + 1.
    static bool countRetry(const Entry &entry);
    // The row will never be sent (it is not a request to the reader
    // service's API): every row with this url and body leaves the pending
    // set as abandoned, without counting as sent.
    static bool retire(const Entry &entry);
    // Deletes the rows that are done or abandoned; run when the database is
    // opened, before anything queues or replays.
    static void removeFinished(EGODatabase &database);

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
