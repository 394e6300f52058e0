#pragma once

#include "support/logging/DDAbstractLogger.h"

#include <QByteArray>

namespace tavik {

// Writes each message to standard error when that is a terminal. The
// program does not install it; it is there for debugging sessions.
class DDTTYLogger : public DDAbstractLogger
{
public:
    static std::shared_ptr<DDTTYLogger> sharedInstance();

    QString loggerName() const override;
    void logMessage(const DDLogMessage &message) override;

    // "yyyy-MM-dd HH:mm:ss:SSS process[pid:tid] message"; a formatter's
    // output replaces the whole line.
    QString lineForMessage(const DDLogMessage &message) const;

private:
    DDTTYLogger();

    bool m_isaTTY = false;
    QString m_processName;
    qint64 m_processID = 0;
};

} // namespace tavik
