/*
 * Runs the batching for database loggers on the logging queue. logMessage counts the messages
 * db_log accepts; a save runs when the count reaches saveThreshold, or when the timer armed by the
 * first unsaved message fires. A separate delete timer, armed on install and re-armed after each
 * run, prunes old entries while maxAge is positive. Removal saves pending messages and cancels
 * both timers.
 */
#include "support/logging/DDAbstractDatabaseLogger.h"

#include "support/logging/DDLog.h"
#include "support/logging/DDLogQueue.h"

#include <chrono>

namespace tavik {

DDAbstractDatabaseLogger::~DDAbstractDatabaseLogger()
{
    cancelTimers();
}

bool DDAbstractDatabaseLogger::db_log(const DDLogMessage &message)
{
    Q_UNUSED(message)
    return false;
}

void DDAbstractDatabaseLogger::db_saveAndDelete()
{
    db_save();
    db_delete();
}

void DDAbstractDatabaseLogger::logMessage(const DDLogMessage &message)
{
    // Messages db_log refuses are not counted, so they never trigger a save.
    if (!db_log(message))
        return;
    ++m_unsavedCount;
    if (m_unsavedCount >= saveThreshold())
        performSave();
    else if (m_unsavedCount == 1)
        scheduleSaveTimer();
}

void DDAbstractDatabaseLogger::didAddLogger()
{
    scheduleDeleteTimer();
}

void DDAbstractDatabaseLogger::willRemoveLogger()
{
    performSave();
    cancelTimers();
}

void DDAbstractDatabaseLogger::flush()
{
    performSave();
}

void DDAbstractDatabaseLogger::performSave()
{
    // Clearing the id lets the next first unsaved message arm a new timer, since scheduleSaveTimer
    // arms nothing while an id is held.
    if (m_saveTimer != 0) {
        DDLog::loggingQueue().cancel(m_saveTimer);
        m_saveTimer = 0;
    }
    if (m_unsavedCount == 0)
        return;
    m_unsavedCount = 0;
    if (deleteOnEverySave())
        db_saveAndDelete();
    else
        db_save();
}

void DDAbstractDatabaseLogger::performDelete()
{
    // The fired timer's id is cleared before rescheduling, because scheduleDeleteTimer arms
    // nothing while an id is held.
    m_deleteTimer = 0;
    if (maxAge() > 0)
        db_delete();
    scheduleDeleteTimer();
}

void DDAbstractDatabaseLogger::scheduleSaveTimer()
{
    if (saveInterval() > 0 && m_saveTimer == 0)
        m_saveTimer
            = scheduleOnLoggingQueue(saveInterval(), &DDAbstractDatabaseLogger::performSave);
}

void DDAbstractDatabaseLogger::scheduleDeleteTimer()
{
    if (maxAge() > 0 && deleteInterval() > 0 && m_deleteTimer == 0) {
        m_deleteTimer
            = scheduleOnLoggingQueue(deleteInterval(), &DDAbstractDatabaseLogger::performDelete);
    }
}

quint64 DDAbstractDatabaseLogger::scheduleOnLoggingQueue(double seconds,
                                                         void (DDAbstractDatabaseLogger::*step)())
{
    // The queued step holds only a weak reference, so a logger destroyed before the timer fires is
    // skipped. weak_from_this is empty when no shared_ptr owns the logger, and the step then never
    // runs.
    const std::weak_ptr<DDAbstractDatabaseLogger> weakSelf = weak_from_this();
    // Fractional seconds are truncated to milliseconds; for example, 0.0015 s becomes 1 ms.
    const auto delay = std::chrono::milliseconds(qint64(seconds * 1000.0));
    return DDLog::loggingQueue().schedule(DDLogQueue::Clock::now() + delay, [weakSelf, step] {
        if (const auto self = weakSelf.lock())
            (self.get()->*step)();
    });
}

void DDAbstractDatabaseLogger::cancelTimers()
{
    DDLog::loggingQueue().cancel(m_saveTimer);
    DDLog::loggingQueue().cancel(m_deleteTimer);
    m_saveTimer = 0;
    m_deleteTimer = 0;
}

} // namespace tavik
