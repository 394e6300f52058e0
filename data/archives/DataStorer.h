#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace tavik {

// Keeps the account's last good replies in files of their own, and queues
// writes that failed for a later replay (OfflineWriteQueue). Any thread may
// call it.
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

    // Fronts of OfflineWriteQueue under the names its callers use.
    // cacheURL queues a write that failed (OfflineWriteQueue::add): NO when
    // either text is null and when the row could not be stored, so that no
    // caller counts a write that is neither delivered nor queued as done.
    static bool cacheURL(const QString &url, const QString &body);
    static QString bodyWithoutToken(const QString &body);
    static QString encodeQueuedText(const QString &text);
    static std::optional<QString> decodeQueuedText(const QString &stored);

private:
    static QString archivePath(const QString &folder, const QString &key);
};

} // namespace tavik
