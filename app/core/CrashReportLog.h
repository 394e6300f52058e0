#pragma once

#include <QString>
#include <QStringList>

namespace tavik {

// The application log sent along with a crash report: what the log files
// hold, the newest file first, cut to its most recent part.
class CrashReportLog
{
public:
    CrashReportLog() = delete;

    static constexpr qsizetype MaximumLength = 25600;

    // Every non-empty text in the order given (the file logger's, newest
    // first), concatenated; only the last MaximumLength UTF-16 units of a
    // longer result are kept.
    static QString crashReportApplicationLog(const QStringList &fileTexts);
};

} // namespace tavik
