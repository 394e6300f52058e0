/*
 * Keeps, for the whole process, records of log files by path: when each was created, with a serial
 * number, and which are marked archived. Every call locks the one Memory object's mutex for its
 * whole read or update.
 */
#include "support/logging/LogFileMemory.h"

#include <QHash>
#include <QSet>
#include <mutex>

namespace tavik {

namespace {
struct Created
{
    QDateTime when;
    // Serial 0 is what an unknown path reads back, so real serials start at 1.
    quint64 serial = 0;
};

struct Memory
{
    std::mutex mutex;
    QHash<QString, Created> created;
    QSet<QString> archived;
    quint64 nextSerial = 1;
};

Memory &memory()
{
    // Never deleted, so calls during static destruction still find it.
    static auto *m = new Memory;
    return *m;
}
} // namespace

void LogFileMemory::rememberCreated(const QString &path, const QDateTime &when)
{
    Memory &m = memory();
    std::lock_guard lock(m.mutex);
    // A second record for the same path replaces the first and takes a fresh, higher serial.
    m.created.insert(path, Created { when, m.nextSerial++ });
}

QDateTime LogFileMemory::creationDate(const QString &path)
{
    Memory &m = memory();
    std::lock_guard lock(m.mutex);
    // An unknown path yields a default Created, so an invalid date.
    return m.created.value(path).when;
}

quint64 LogFileMemory::creationSerial(const QString &path)
{
    Memory &m = memory();
    std::lock_guard lock(m.mutex);
    return m.created.value(path).serial;
}

void LogFileMemory::setArchived(const QString &path, bool archived)
{
    Memory &m = memory();
    std::lock_guard lock(m.mutex);
    if (archived)
        m.archived.insert(path);
    else
        m.archived.remove(path);
}

bool LogFileMemory::wasArchived(const QString &path)
{
    Memory &m = memory();
    std::lock_guard lock(m.mutex);
    return m.archived.contains(path);
}

void LogFileMemory::renamed(const QString &from, const QString &to)
{
    Memory &m = memory();
    std::lock_guard lock(m.mutex);
    if (m.created.contains(from))
        m.created.insert(to, m.created.take(from));
    // remove answers true only when the old path was marked, so only then does the mark move.
    if (m.archived.remove(from))
        m.archived.insert(to);
}

void LogFileMemory::forget(const QString &path)
{
    Memory &m = memory();
    std::lock_guard lock(m.mutex);
    m.created.remove(path);
    m.archived.remove(path);
}

} // namespace tavik
