#pragma once

#include <QString>

namespace tavik {

// The key string that enciphers the rows of the offline write queue: the user
// default "offlineQueueKey" when it holds text, else the built-in
// "qwmvbtlrnxepzhdkycfaoujs". Rows written under one key can only be replayed
// under the same key. Never log the value.
QString offlineQueueKey();

} // namespace tavik
