#pragma once

#include "support/logging/DDAbstractLogger.h"

#include <atomic>
#include <memory>

namespace tavik {

// Batches messages for a subclass that stores them: db_log takes one
// message, db_save writes the batch, db_delete drops entries older than
// maxAge. Saves when saveThreshold messages wait or saveInterval seconds
// after the first unsaved one; deletes every deleteInterval seconds. The
// base stores nothing (db_log answers false) and the program installs none.
class DDAbstractDatabaseLogger : public DDAbstractLogger,
                                 public std::enable_shared_from_this<DDAbstractDatabaseLogger>
{
public:
    ~DDAbstractDatabaseLogger() override;

    uint saveThreshold() const { return m_saveThreshold.load(); }
    void setSaveThreshold(uint saveThreshold) { m_saveThreshold.store(saveThreshold); }
    double saveInterval() const { return m_saveInterval.load(); }
    void setSaveInterval(double saveInterval) { m_saveInterval.store(saveInterval); }
    double maxAge() const { return m_maxAge.load(); }
    void setMaxAge(double maxAge) { m_maxAge.store(maxAge); }
    double deleteInterval() const { return m_deleteInterval.load(); }
    void setDeleteInterval(double deleteInterval) { m_deleteInterval.store(deleteInterval); }
    bool deleteOnEverySave() const { return m_deleteOnEverySave.load(); }
    void setDeleteOnEverySave(bool deleteOnEverySave)
    {
        m_deleteOnEverySave.store(deleteOnEverySave);
    }

    void logMessage(const DDLogMessage &message) override;
    void didAddLogger() override;
    void willRemoveLogger() override;
    void flush() override;

protected:
    virtual bool db_log(const DDLogMessage &message);
    virtual void db_save() { }
    virtual void db_delete() { }
    virtual void db_saveAndDelete();

private:
    void performSave();
    void performDelete();
    void scheduleSaveTimer();
    void scheduleDeleteTimer();
    quint64 scheduleOnLoggingQueue(double seconds, void (DDAbstractDatabaseLogger::*step)());
    void cancelTimers();

    std::atomic<uint> m_saveThreshold { 500 };
    std::atomic<double> m_saveInterval { 60.0 };
    std::atomic<double> m_maxAge { 604800.0 };
    std::atomic<double> m_deleteInterval { 300.0 };
    std::atomic<bool> m_deleteOnEverySave { false };

    // Logging thread only.
    uint m_unsavedCount = 0;
    quint64 m_saveTimer = 0;
    quint64 m_deleteTimer = 0;
};

} // namespace tavik
