#pragma once

#include <QString>
#include <memory>

namespace tavik {

class DDFileLogger;

// The program's logging set-up at launch, in one call.
class LogStartup
{
public:
    static constexpr double ApplicationRollingFrequency = 86400.0;
    static constexpr quint64 ApplicationMaximumFileSize = 5242880;
    static constexpr unsigned ApplicationMaximumNumberOfLogFiles = 5;

    // Installs the rolling file logger (an empty folder means the program's
    // log folder) and logs "-- application started --". The caller keeps the
    // logger to read the files back.
    static std::shared_ptr<DDFileLogger> installFileLogger(const QString &logsDirectory
                                                           = QString());
};

} // namespace tavik
