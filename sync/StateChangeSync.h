#pragma once

#include "data/archives/OfflineWriteQueue.h"
#include "data/parsers/ItemIdListParser.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

namespace tavik {

class FolderTagEntries;
class Reconciliation;
class SyncContext;

// Replays the writes that failed earlier, then applies the state changes the
// service lists (read, kept-unread, starred, shared, liked, fresh) to the
// article rows, and clears local stars the service no longer has. Blocking;
// worker threads.
class StateChangeSync
{
public:
    StateChangeSync(SyncContext &context, FolderTagEntries &folderTags,
                    Reconciliation &reconciliation);

    // Oldest first, only the newest write per item and state; a row is sent
    // only while the service answers; replayed at most 11 times, once a
    // pass at the most (a refresh replays at its start and again before it
    // lists the state changes; the second replay sends only what was queued
    // since). A write given up after its last try leaves its article as the
    // service has it. Never two at once: a second caller waits for the
    // first.
    void checkForUnsendActions();
    // `afterReplay` runs once the queued writes are out (it may send the
    // caller's later reads ahead).
    void updateStateChangesFromGoogleSince(const QString &since,
                                           const std::function<void()> &afterReplay = {});
    // The resync's wrapper: not while the full cycle runs, and only 120 s or
    // more after the last reconciliation started.
    void cacheStateChangesInBackground();
    void addTagToDB(const QString &tag, const QString &postID);
    void removeTagFromDB(const QString &tag, const QString &postID);

    static constexpr qint64 AfterReconciliationSeconds = 120;
    // The most ids the star check asks for; another cap for tests.
    static constexpr qsizetype StarListCap = 10000;
    static inline const QString StateChangesQuery = QStringLiteral(
        "s=user/-/state/com.google/read&s=user/-/state/com.google/kept-unread&s=user/-/state/"
        "com.google/starred&");
    static inline const QString StateChangesNumber = QStringLiteral("3000");
    static inline const QString StarredQuery = QStringLiteral("s=user/-/state/com.google/starred&");
    void setStarListCap(qsizetype cap) { m_starListCap = cap; }

private:
    // `pass`: the caller's pass (ReadAhead::passId), 0 for none.
    void replay(const OfflineWriteQueue::Entry &entry, quint64 pass);
    void countFailedTry(const OfflineWriteQueue::Entry &entry, quint64 pass);
    void giveUp(const OfflineWriteQueue::Entry &entry);
    void queueStateChanges(const QList<StateChange> &changes);
    // `listRequested`: the mark of the listing's request.
    QStringList applyStateChanges(quint64 listRequested);
    void checkStars();
    QString tagID(const QString &tag);

    SyncContext &m_context;
    FolderTagEntries &m_folderTags;
    Reconciliation &m_reconciliation;
    QMutex m_replayMutex;
    // Row id -> the pass whose replay counted the row's last failed try.
    // Held under m_replayMutex.
    QHash<qint64, quint64> m_triedInPass;
    std::atomic<qsizetype> m_starListCap { StarListCap };
};

} // namespace tavik
