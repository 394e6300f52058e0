/*
 * Runs AES-256-CBC in one pass through OpenSSL's EVP interface. Both public functions go through
 * runCipher and differ only in the encrypt flag. Any failure clears the thread's OpenSSL error
 * queue and yields std::nullopt.
 */
#include "support/crypto/AES256.h"

#include <array>
#include <climits>
#include <cstring>
#include <memory>
#include <openssl/err.h>
#include <openssl/evp.h>

namespace tavik {

namespace {

constexpr int keyLength = 32;
constexpr int blockLength = 16;

using KeyBytes = std::array<unsigned char, keyLength>;

// Copies at most 32 UTF-8 bytes; the rest stays zero from value-initialisation. E.g. a 40-byte key
// keeps only its first 32 bytes.
KeyBytes keyBytes(const QString &key)
{
    KeyBytes bytes {};
    const QByteArray utf8 = key.toUtf8();
    std::memcpy(bytes.data(), utf8.constData(), std::min<size_t>(utf8.size(), keyLength));
    return bytes;
}

struct ContextDeleter
{
    void operator()(EVP_CIPHER_CTX *context) const { EVP_CIPHER_CTX_free(context); }
};

std::optional<QByteArray> runCipher(const QByteArray &input, const QString &key, bool encrypt)
{
    // Keeps the input plus room for padding within int range, as the int cast for EVP_CipherUpdate
    // requires.
    if (input.size() > INT_MAX - 2 * blockLength)
        return std::nullopt;
    const KeyBytes keyData = keyBytes(key);
    const std::array<unsigned char, blockLength> iv {};

    std::unique_ptr<EVP_CIPHER_CTX, ContextDeleter> context(EVP_CIPHER_CTX_new());
    // One extra block leaves room for the padding block that encryption adds.
    QByteArray output(input.size() + blockLength, Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(output.data());
    const auto *in = reinterpret_cast<const unsigned char *>(input.constData());
    int written = 0;
    int finalWritten = 0;
    const bool ok = context
        && EVP_CipherInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, keyData.data(), iv.data(),
                             encrypt ? 1 : 0)
            == 1
        && EVP_CipherUpdate(context.get(), out, &written, in, int(input.size())) == 1
        && EVP_CipherFinal_ex(context.get(), out + written, &finalWritten) == 1;
    if (!ok) {
        // Leave no stale entry in this thread's OpenSSL error queue, where the
        // TLS code of the same thread would find it.
        ERR_clear_error();
        return std::nullopt;
    }
    // Cuts the buffer to what update and final wrote together, e.g. 20 bytes of input encrypt to
    // 32.
    output.truncate(written + finalWritten);
    return output;
}

} // namespace

std::optional<QByteArray> AES256EncryptWithKey(const QByteArray &data, const QString &key)
{
    return runCipher(data, key, true);
}

std::optional<QByteArray> AES256DecryptWithKey(const QByteArray &data, const QString &key)
{
    return runCipher(data, key, false);
}

} // namespace tavik
