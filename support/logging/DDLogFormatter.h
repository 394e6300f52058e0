#pragma once

#include <QString>

namespace tavik {

class DDLogMessage;

// Turns a message into the text a logger writes; a null answer means the
// message is not written at all.
class DDLogFormatter
{
public:
    virtual ~DDLogFormatter() = default;
    virtual QString formatLogMessage(const DDLogMessage &message) const = 0;
};

} // namespace tavik
