#pragma once

#include "support/logging/DDLogger.h"

#include <mutex>

namespace tavik {

// Base of the program's loggers: keeps the formatter, which other threads
// may read or replace while messages are being delivered.
class DDAbstractLogger : public DDLogger
{
public:
    // The class name of the actual logger.
    QString loggerName() const override;
    std::shared_ptr<DDLogFormatter> formatter() const override;
    void setLogFormatter(std::shared_ptr<DDLogFormatter> formatter) override;

private:
    mutable std::mutex m_formatterMutex;
    std::shared_ptr<DDLogFormatter> m_formatter;
};

} // namespace tavik
