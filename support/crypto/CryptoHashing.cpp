/*
 * Computes MD5 and SHA-1 digests with OpenSSL's one-shot EVP_Digest and returns them as raw bytes
 * or lower-case hex. The QString overloads hash the UTF-8 bytes, and generateHashForString
 * upper-cases the MD5 hex.
 */
#include "support/crypto/CryptoHashing.h"

#include <openssl/err.h>
#include <openssl/evp.h>

namespace tavik {

namespace {

QByteArray digest(const QByteArray &data, const EVP_MD *type)
{
    // Sized for the largest digest OpenSSL supports, then truncated to the real length: 16 bytes
    // for MD5, 20 for SHA-1.
    QByteArray result(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int length = 0;
    if (EVP_Digest(data.constData(), size_t(data.size()),
                   reinterpret_cast<unsigned char *>(result.data()), &length, type, nullptr)
        != 1) {
        ERR_clear_error();
        // A failed digest gives empty data, whose hex form is an empty string.
        return QByteArray();
    }
    result.truncate(int(length));
    return result;
}

QString lowerHex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

} // namespace

QByteArray md5Hash(const QByteArray &data)
{
    return digest(data, EVP_md5());
}

QByteArray md5Hash(const QString &text)
{
    return md5Hash(text.toUtf8());
}

QString md5HexHash(const QByteArray &data)
{
    return lowerHex(md5Hash(data));
}

QString md5HexHash(const QString &text)
{
    return lowerHex(md5Hash(text));
}

QByteArray sha1Hash(const QByteArray &data)
{
    return digest(data, EVP_sha1());
}

QByteArray sha1Hash(const QString &text)
{
    return sha1Hash(text.toUtf8());
}

QString sha1HexHash(const QByteArray &data)
{
    return lowerHex(sha1Hash(data));
}

QString sha1HexHash(const QString &text)
{
    return lowerHex(sha1Hash(text));
}

QString generateHashForString(const QString &text)
{
    return md5HexHash(text).toUpper();
}

} // namespace tavik
