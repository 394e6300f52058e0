#include "support/crypto/Hmac.h"

#include <gtest/gtest.h>

using namespace tavik;

// RFC 2202's HMAC-SHA1 test cases 1, 2 and 6 (a key longer than a block),
// and an empty key, which an OAuth consumer without secrets signs with.
TEST(Hmac, sha1MatchesKnownAnswers)
{
    const struct
    {
        QByteArray key;
        QByteArray data;
        const char *hex;
    } cases[] = {
        { QByteArray(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00" },
        { "Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79" },
        { QByteArray(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
          "aa4ae5e15272d00e95705637ce8a3b55ed402112" },
        { QByteArray(), QByteArray(), "fbdb1d1b18aa6c08324b7d64b71fb76370690e1d" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.data.toStdString());
        EXPECT_EQ(hmacSha1(c.key, c.data).toHex(), QByteArray(c.hex));
    }
}
