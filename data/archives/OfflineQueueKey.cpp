#include "data/archives/OfflineQueueKey.h"

#include "platform/UserDefaults.h"

namespace tavik {

// Picks the queue key by precedence: a non-empty environment variable, then a non-empty user
// default, then the built-in string. An empty value at either source falls through to the next
// one.
QString offlineQueueKey()
{
    const QString fromEnvironment = qEnvironmentVariable(OfflineQueueKeyEnvironmentVariable);
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const QString configured
        = UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("offlineQueueKey"));
    if (!configured.isEmpty())
        return configured;
    return QStringLiteral("qwmvbtlrnxepzhdkycfaoujs");
}

} // namespace tavik
