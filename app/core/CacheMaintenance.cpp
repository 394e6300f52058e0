/*
 * Cleans the image cache, wipes the local cache and runs VACUUM on the database. The last two use
 * two SyncState flags as a shared lock and refuse to start while either flag is held.
 * cleanImageCache moves an old images folder into the cache folder and, when expiry is set,
 * deletes images older than that many days; it shows a caching status meanwhile. clearLocalCache
 * gives the flags back itself. optimizeDatabase gives them back on the main thread once its worker
 * has finished.
 */
#include "app/core/CacheMaintenance.h"

#include "data/archives/AccountFolder.h"
#include "data/store/SQLiteWrapper.h"
#include "platform/MainThread.h"
#include "platform/Paths.h"
#include "platform/ThreadRegistry.h"
#include "platform/UserDefaults.h"
#include "sync/SyncState.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tavik {

CacheMaintenance::Folders CacheMaintenance::standardFolders()
{
    const QString support = Paths::applicationSupport();
    return { support, QDir(Paths::caches()).filePath(QStringLiteral("images")),
             QDir(support).filePath(QStringLiteral("images")) };
}

CacheMaintenance::CacheMaintenance(UserDefaults &defaults, SyncState &state, Folders folders)
    : m_defaults(defaults)
    , m_state(state)
    , m_folders(std::move(folders))
{ }

void CacheMaintenance::cleanImageCache(const QDateTime &now)
{
    // Nothing happens unless image caching is switched on.
    if (!m_defaults.boolForKey(QStringLiteral("cacheimages")))
        return;
    m_state.setCachingState(
        QCoreApplication::translate("MainWindowController", "Cleaning image cache"));
    moveOldImages();
    m_state.setCachingState(QString());
    if (m_defaults.integerForKey(QStringLiteral("deletecachedimagesafter")) > 0) {
        m_state.setCachingState(
            QCoreApplication::translate("MainWindowController", "Cleaning image cache"));
        expireImages(now);
        m_state.setCachingState(QString());
    }
}

void CacheMaintenance::moveOldImages()
{
    QDir old(m_folders.oldImages);
    if (!old.exists())
        return;
    const QStringList names = old.entryList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden);
    if (names.isEmpty())
        return;
    QDir().mkpath(m_folders.imageCache);
    const QDir target(m_folders.imageCache);
    for (const QString &name : names) {
        // QFile::rename does not overwrite, so a file with the same name already in the cache
        // keeps the cache's copy.
        QFile::rename(old.filePath(name), target.filePath(name));
        // A file that could not move is dropped all the same: it is only a cache.
        QFile::remove(old.filePath(name));
    }
    // Removes what is left of the old folder, subfolders included.
    old.removeRecursively();
}

void CacheMaintenance::expireImages(const QDateTime &now)
{
    const QDir cache(m_folders.imageCache);
    const QFileInfoList files
        = cache.entryInfoList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo &file : files) {
        // Re-read per file: the user may switch expiry off meanwhile.
        const qint64 days = m_defaults.integerForKey(QStringLiteral("deletecachedimagesafter"));
        if (days <= 0)
            return;
        const QDateTime modified = file.lastModified();
        // Example: with 30 days, files modified more than 2,592,000 seconds before now are
        // deleted. Files with no valid time stay.
        if (modified.isValid() && modified.secsTo(now) > days * 86400)
            QFile::remove(file.absoluteFilePath());
    }
}

bool CacheMaintenance::takeBusyFlags()
{
    // Takes the two flags one after the other. If the second is already held, the first is given
    // back, so a failed attempt leaves neither flag taken by this call.
    bool expected = false;
    if (!m_state.isUpdatingUnreadCount.compare_exchange_strong(expected, true))
        return false;
    expected = false;
    if (!m_state.isCachingAllInBackground.compare_exchange_strong(expected, true)) {
        m_state.isUpdatingUnreadCount = false;
        return false;
    }
    return true;
}

void CacheMaintenance::releaseBusyFlags()
{
    m_state.isCachingAllInBackground = false;
    m_state.isUpdatingUnreadCount = false;
}

bool CacheMaintenance::clearLocalCache(bool fromMenu, const std::function<void()> &startCycle)
{
    if (!takeBusyFlags())
        return false;
    SQLiteWrapper &db = SQLiteWrapper::sharedManager();
    // Only the menu path closes the database here and reopens it afterwards.
    if (fromMenu)
        db.closeDB();
    QDir().mkpath(m_folders.support);
    QFile::remove(QDir(m_folders.support).filePath(QStringLiteral("favicons.db")));
    const AccountFolder::Decision account
        = AccountFolder::accountHash(m_defaults.stringForKey(QStringLiteral("googleIDHash")),
                                     m_defaults.stringForKey(QStringLiteral("googleID")));
    // Only a well-formed account folder is removed: a broken or missing hash
    // must never take the shared folder (or anything above it) with it.
    if (account.kind == AccountFolder::Decision::AccountHash) {
        // The account hash names a folder directly under the support folder.
        const QString folder = QDir(m_folders.support).filePath(account.hash);
        QDir(folder).removeRecursively();
        Paths::makeOwnerOnlyPath(folder);
    }
    if (fromMenu)
        db.checkAndCreateDatabase();
    releaseBusyFlags();
    // The cycle starts only after the flags are released, and only for the menu path.
    if (fromMenu && startCycle)
        startCycle();
    return true;
}

bool CacheMaintenance::optimizeDatabase(std::function<void()> finished)
{
    if (!takeBusyFlags())
        return false;
    // The worker captures a pointer to the state and the callback. The flags are cleared on the
    // main thread before finished runs.
    SyncState *state = &m_state;
    const bool started
        = ThreadRegistry::instance().startWorker(QStringLiteral("optDB"), [state, finished] {
              SQLiteWrapper::sharedManager().executeUpdate(QStringLiteral("VACUUM"));
              MainThread::runSync([state, finished] {
                  state->isCachingAllInBackground = false;
                  state->isUpdatingUnreadCount = false;
                  if (finished)
                      finished();
              });
          });
    // If the worker could not start, the flags are given back here and false is returned, just as
    // when the flags were busy.
    if (!started)
        releaseBusyFlags();
    return started;
}

} // namespace tavik
