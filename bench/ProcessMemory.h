#pragma once

// The process's resident memory as the kernel counts it, for the benchmark
// programs that report a peak.

#include <QByteArray>
#include <QFile>

namespace tavik::bench {

// A field of /proc/self/status in kB ("VmHWM", "VmRSS"); 0 when unreadable.
inline long statusField(const QByteArray &name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').value(0).toLong();
    return 0;
}

// Lets the high-water mark start again from the current resident size.
inline void resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

} // namespace tavik::bench
