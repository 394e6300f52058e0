#pragma once

#include <QByteArray>

namespace tavik {

// HMAC-SHA1 (RFC 2104) of `data` under `key`: 20 bytes, or empty data when
// the digest cannot be computed.
QByteArray hmacSha1(const QByteArray &key, const QByteArray &data);

} // namespace tavik
