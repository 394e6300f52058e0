#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace tavik {

// Keeps the account's last good replies in files of their own, and queues
// writes that failed for a later replay. Any thread may call it.
class DataStorer
{
public:
    // Replaces the archive "<key>.db" in the account folder with `data`.
    // Written to a temporary file and renamed into place, so a crash while
    // writing leaves the previous reply intact. A failed write is logged and
    // otherwise silent.
    static void storePersistent(const QByteArray &data, const QString &key);

    // The whole archive "<key>.db", or a null array when there is none.
    static QByteArray loadPersistent(const QString &key);

    // Queues a write that failed: the URL and the body, the edit token cut
    // off, each enciphered with the queue key, into gReaderActionCache.
    // NO, and nothing queued, when either is null.
    static bool cacheURL(const QString &url, const QString &body);

    // The body as it is queued: up to and including its first "&T=", so that
    // the replay only has to append a fresh token. A body without a token is
    // kept whole.
    static QString bodyWithoutToken(const QString &body);

    // The text as stored in a queue column (url or body): AES-256 under the
    // queue key, Base64 with lines of 2048 characters. The cipher is
    // deterministic, so the same text always gives the same column value.
    static QString encodeQueuedText(const QString &text);

    // The plain text of a queue column, for the replay; nullopt when the
    // column does not decipher under the current queue key.
    static std::optional<QString> decodeQueuedText(const QString &stored);

    static constexpr unsigned QueueLineLength = 2048;

private:
    static QString archivePath(const QString &folder, const QString &key);
};

} // namespace tavik
