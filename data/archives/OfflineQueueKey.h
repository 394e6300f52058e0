#pragma once

#include <QString>

namespace tavik {

// The key string that enciphers the rows of the offline write queue: the
// environment variable TAVIK_OFFLINE_QUEUE_KEY when it holds text, else the
// user default "offlineQueueKey" when it does, else the built-in
// "qwmvbtlrnxepzhdkycfaoujs". Rows written under one key can only be replayed
// under the same key. Never log the value.
QString offlineQueueKey();

inline constexpr char OfflineQueueKeyEnvironmentVariable[] = "TAVIK_OFFLINE_QUEUE_KEY";

} // namespace tavik
