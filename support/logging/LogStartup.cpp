/*
 * Builds the application's rolling file logger, sets its limits, installs it and logs a start
 * line.
 */
#include "support/logging/LogStartup.h"

#include "support/logging/DDFileLogger.h"
#include "support/logging/DDLog.h"
#include "support/logging/DDLogFileManagerDefault.h"

namespace tavik {

namespace {
const int ddLogLevel = LOG_LEVEL_INFO;
} // namespace

std::shared_ptr<DDFileLogger> LogStartup::installFileLogger(const QString &logsDirectory)
{
    auto logger
        = std::make_shared<DDFileLogger>(std::make_shared<DDLogFileManagerDefault>(logsDirectory));
    // 86400 seconds rolls daily, 5242880 bytes is 5 MiB per file, and at most 5 files are kept.
    logger->setRollingFrequency(ApplicationRollingFrequency);
    logger->setMaximumFileSize(ApplicationMaximumFileSize);
    logger->logFileManager()->setMaximumNumberOfLogFiles(ApplicationMaximumNumberOfLogFiles);
    DDLog::addLogger(logger);
    // Logged after addLogger, so the line reaches the new file.
    DDLogInfo(QStringLiteral("-- application started --"));
    return logger;
}

} // namespace tavik
