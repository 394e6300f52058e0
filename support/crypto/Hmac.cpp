#include "support/crypto/Hmac.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace tavik {

QByteArray hmacSha1(const QByteArray &key, const QByteArray &data)
{
    QByteArray result(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int length = 0;
    // An empty key is legal (an OAuth consumer without a secret); OpenSSL
    // wants a non-null pointer for it all the same.
    static const unsigned char emptyKey[1] = { 0 };
    const void *keyBytes = key.isEmpty() ? static_cast<const void *>(emptyKey)
                                         : static_cast<const void *>(key.constData());
    if (!HMAC(EVP_sha1(), keyBytes, int(key.size()),
              reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()),
              reinterpret_cast<unsigned char *>(result.data()), &length)) {
        ERR_clear_error();
        return QByteArray();
    }
    result.truncate(int(length));
    return result;
}

} // namespace tavik
