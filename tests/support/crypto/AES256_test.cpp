#include "support/crypto/AES256.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

using namespace tavik;

namespace {

const QString queueKey = QStringLiteral("qwmvbtlrnxepzhdkycfaoujs");

QByteArray bytesOfLength(int length)
{
    QByteArray data(length, Qt::Uninitialized);
    for (int i = 0; i < length; ++i)
        data[i] = char(i * 7 + 3);
    return data;
}

// AES-256-CBC through OpenSSL with the key bytes given outright; `padding`
// off lets a test build ciphertexts whose padding is wrong.
QByteArray referenceCipher(const QByteArray &key32, const QByteArray &data, bool padding = true)
{
    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    const unsigned char iv[16] = {};
    EVP_EncryptInit_ex(context, EVP_aes_256_cbc(), nullptr,
                       reinterpret_cast<const unsigned char *>(key32.constData()), iv);
    EVP_CIPHER_CTX_set_padding(context, padding ? 1 : 0);
    QByteArray out(data.size() + 16, '\0');
    int written = 0;
    int finalWritten = 0;
    EVP_EncryptUpdate(context, reinterpret_cast<unsigned char *>(out.data()), &written,
                      reinterpret_cast<const unsigned char *>(data.constData()), int(data.size()));
    EVP_EncryptFinal_ex(context, reinterpret_cast<unsigned char *>(out.data()) + written,
                        &finalWritten);
    EVP_CIPHER_CTX_free(context);
    out.truncate(written + finalWritten);
    return out;
}

} // namespace

TEST(AES256, ciphertextIsPaddedToTheNextBlockAndRoundTrips)
{
    const struct
    {
        int plain;
        int cipher;
    } sizes[] = { { 0, 16 }, { 1, 16 }, { 15, 16 }, { 16, 32 }, { 17, 32 }, { 1000, 1008 } };
    for (const auto &size : sizes) {
        SCOPED_TRACE(size.plain);
        const QByteArray plain = bytesOfLength(size.plain);
        const std::optional<QByteArray> cipher = AES256EncryptWithKey(plain, queueKey);
        ASSERT_TRUE(cipher);
        EXPECT_EQ(cipher->size(), size.cipher);
        const std::optional<QByteArray> back = AES256DecryptWithKey(*cipher, queueKey);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, plain);
    }
}

TEST(AES256, isDeterministicSoStoredRowsCanBeMatched)
{
    const QByteArray plain("https://www.example.com/reader/api/0/edit-tag");
    EXPECT_EQ(AES256EncryptWithKey(plain, queueKey), AES256EncryptWithKey(plain, queueKey));
}

TEST(AES256, matchesTheAesKnownAnswerInTheFirstBlock)
{
    // With a zero IV the first CBC block is the plain AES-256 block cipher,
    // so the standard's example vector applies: key 00..1f.
    QString key;
    for (char16_t c = 0; c < 32; ++c)
        key.append(QChar(c));
    const QByteArray plain = QByteArray::fromHex("00112233445566778899aabbccddeeff");

    const std::optional<QByteArray> cipher = AES256EncryptWithKey(plain, key);
    ASSERT_TRUE(cipher);
    EXPECT_EQ(cipher->left(16).toHex(), "8ea2b7ca516745bfeafc49904b496089");
}

TEST(AES256, shortAndLongKeysAreZeroPaddedOrCutTo32Bytes)
{
    const QByteArray plain("a=user%2Fstate&T=");
    const QByteArray padded = queueKey.toUtf8() + QByteArray(8, '\0');
    EXPECT_EQ(AES256EncryptWithKey(plain, queueKey), referenceCipher(padded, plain));

    const QString longKey = QStringLiteral("0123456789abcdef0123456789ABCDEF-and-more");
    EXPECT_EQ(AES256EncryptWithKey(plain, longKey),
              referenceCipher(longKey.toUtf8().left(32), plain));
}

TEST(AES256, wrongKeyNeverGivesBackThePlaintext)
{
    const QByteArray plain("s=feed%2Fhttp%3A%2F%2Fexample.com%2Frss&T=");
    const std::optional<QByteArray> cipher = AES256EncryptWithKey(plain, queueKey);
    ASSERT_TRUE(cipher);
    const std::optional<QByteArray> back
        = AES256DecryptWithKey(*cipher, QStringLiteral("another-key-entirely"));
    if (back) {
        EXPECT_NE(*back, plain);
    }
}

TEST(AES256, malformedCiphertextFails)
{
    const QByteArray key32 = queueKey.toUtf8() + QByteArray(8, '\0');
    const QByteArray valid = *AES256EncryptWithKey(QByteArray("hello"), queueKey);
    const struct
    {
        const char *name;
        QByteArray cipher;
    } cases[] = {
        { "empty", QByteArray() },
        { "notABlockMultiple", valid.left(15) },
        { "oneByteTooMany", valid + 'x' },
        { "paddingByteZero",
          referenceCipher(key32, QByteArray("fifteen bytes..") + '\x00', false) },
        { "paddingByteAboveBlockSize",
          referenceCipher(key32, QByteArray("fifteen bytes..") + '\x11', false) },
        { "inconsistentPadding",
          referenceCipher(key32, QByteArray("fourteen bytes") + "\x01\x02", false) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(AES256DecryptWithKey(c.cipher, queueKey));
    }
}
