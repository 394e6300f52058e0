#pragma once

#include "support/logging/DDLogFormatter.h"

#include <QDateTime>

namespace tavik {

// One log-file line: the local time as "yyyy/MM/dd HH:mm:ss:SSS", two
// blanks, the message. Level, flag, file and line are not written.
class DDLogFileFormatterDefault : public DDLogFormatter
{
public:
    QString formatLogMessage(const DDLogMessage &message) const override;

    // Built from the C library rather than QDateTime::toString so that it
    // keeps working while the program's static objects are torn down at exit.
    static QString formatTimestamp(const QDateTime &timestamp);
};

} // namespace tavik
