#pragma once

#include <QDateTime>
#include <QString>

namespace tavik {

// What this process knows about log files that the file system may not keep:
// when it created a file (for file systems without a birth time) and which
// files it archived (for file systems without extended attributes). Keyed by
// path; thread-safe.
class LogFileMemory
{
public:
    static void rememberCreated(const QString &path, const QDateTime &when);
    // Invalid when this process did not create the file.
    static QDateTime creationDate(const QString &path);
    // Orders files this process created within one clock tick; 0 for others.
    static quint64 creationSerial(const QString &path);

    static void setArchived(const QString &path, bool archived);
    static bool wasArchived(const QString &path);

    static void renamed(const QString &from, const QString &to);
    static void forget(const QString &path);
};

} // namespace tavik
