#pragma once

#include <QString>
#include <memory>

namespace tavik {

class DDLogFormatter;
class DDLogMessage;

// What DDLog hands messages to. All calls come on the logging thread, one at
// a time, so an implementation needs no locks for state only those calls
// touch. Everything but logMessage is optional.
class DDLogger
{
public:
    virtual ~DDLogger() = default;

    virtual void logMessage(const DDLogMessage &message) = 0;

    virtual QString loggerName() const { return QString(); }
    virtual std::shared_ptr<DDLogFormatter> formatter() const { return nullptr; }
    virtual void setLogFormatter(std::shared_ptr<DDLogFormatter> formatter) { Q_UNUSED(formatter) }
    virtual void didAddLogger() { }
    virtual void willRemoveLogger() { }
    virtual void flush() { }
};

} // namespace tavik
