#include "platform/UserDefaults.h"
#include "support/crypto/OfflineQueueKey.h"

#include <gtest/gtest.h>

using namespace tavik;

TEST(OfflineQueueKey, userDefaultOverridesTheBuiltInKey)
{
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    const QString key = QStringLiteral("offlineQueueKey");

    defaults.removeObject(key);
    EXPECT_EQ(offlineQueueKey(), QStringLiteral("qwmvbtlrnxepzhdkycfaoujs"));

    defaults.setString(key, QStringLiteral("abcdefghijklmnopqrstuvwx"));
    EXPECT_EQ(offlineQueueKey(), QStringLiteral("abcdefghijklmnopqrstuvwx"));

    defaults.setString(key, QString());
    EXPECT_EQ(offlineQueueKey(), QStringLiteral("qwmvbtlrnxepzhdkycfaoujs"));

    defaults.removeObject(key);
}
