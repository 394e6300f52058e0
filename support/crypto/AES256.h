#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace tavik {

// AES-256 in CBC mode with PKCS#7 padding and an all-zero initialisation
// vector. The key is the UTF-8 of `key`, zero-padded (or cut) to 32 bytes.
//
// The zero IV makes the cipher deterministic on purpose: queued requests are
// stored encrypted and later matched on their encoded text, so the same input
// must always give the same output. Do not use this for anything that needs
// semantic security.
//
// std::nullopt means the cipher failed (a ciphertext whose length is not a
// multiple of 16, bad padding, ...); an empty array is a valid result, the
// decryption of a ciphertext of pure padding.
std::optional<QByteArray> AES256EncryptWithKey(const QByteArray &data, const QString &key);
std::optional<QByteArray> AES256DecryptWithKey(const QByteArray &data, const QString &key);

} // namespace tavik
