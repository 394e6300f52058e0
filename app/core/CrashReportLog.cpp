/*
 * Joins the given log texts in order, skipping empty ones, then keeps only the last MaximumLength
 * UTF-16 units.
 */
#include "app/core/CrashReportLog.h"

namespace tavik {

QString CrashReportLog::crashReportApplicationLog(const QStringList &fileTexts)
{
    QString log;
    for (const QString &text : fileTexts) {
        if (!text.isEmpty())
            log += text;
    }
    return log.size() > MaximumLength ? log.right(MaximumLength) : log;
}

} // namespace tavik
