#pragma once

#include "support/logging/DDAbstractLogger.h"

#include <QByteArray>

namespace tavik {

// Sends each message to the system log through syslog(3). The program does
// not install it.
class DDASLLogger : public DDAbstractLogger
{
public:
    static std::shared_ptr<DDASLLogger> sharedInstance();
    ~DDASLLogger() override;

    QString loggerName() const override;
    void logMessage(const DDLogMessage &message) override;

    // The syslog priority for a message flag.
    static int priorityForFlag(int flag);

private:
    DDASLLogger();

    // syslog keeps the pointer it is given, so the text must outlive it.
    QByteArray m_ident;
};

} // namespace tavik
