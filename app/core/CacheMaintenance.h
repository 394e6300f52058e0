#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

namespace tavik {

class SyncState;
class UserDefaults;

// The caches on disk: the image cache's move from its old place and its
// expiry, clearing the account's local data, and compacting the database.
// The clear and the compaction both need the engine idle and keep its two
// busy flags set while they work, so that no refresh or cache cycle writes
// into a database that is being deleted or vacuumed.
class CacheMaintenance
{
public:
    struct Folders
    {
        QString support; // Application Support/Tavik
        QString imageCache; // Caches/Tavik/images
        QString oldImages; // <support>/images, of earlier versions
    };
    // The program's folders.
    static Folders standardFolders();

    CacheMaintenance(UserDefaults &defaults, SyncState &state, Folders folders);

    // Worker thread (the end of a full cache cycle). Only with "cacheimages":
    // moves the old folder's images over (a failed move still deletes the
    // source), then deletes images last modified more than
    // "deletecachedimagesafter" days before `now`.
    void cleanImageCache(const QDateTime &now = QDateTime::currentDateTimeUtc());

    // Main thread. False, doing nothing, while a refresh or cache cycle runs.
    // Deletes "favicons.db" and the account folder (only a valid account's;
    // never the shared folder), recreates the database and, `fromMenu`, then
    // starts `startCycle` once the flags are clear again.
    bool clearLocalCache(bool fromMenu, const std::function<void()> &startCycle);

    // Main thread. False while a refresh or cache cycle runs; else runs
    // "VACUUM" on a worker and calls `finished` on the main thread after the
    // flags are cleared.
    bool optimizeDatabase(std::function<void()> finished);

private:
    bool takeBusyFlags();
    void releaseBusyFlags();
    void moveOldImages();
    void expireImages(const QDateTime &now);

    UserDefaults &m_defaults;
    SyncState &m_state;
    Folders m_folders;
};

} // namespace tavik
