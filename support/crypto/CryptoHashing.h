#pragma once

#include <QByteArray>
#include <QString>

namespace tavik {

// MD5 and SHA-1 digests; the string forms hash the UTF-8 bytes. The hex forms
// are lower-case.
QByteArray md5Hash(const QByteArray &data);
QByteArray md5Hash(const QString &text);
QString md5HexHash(const QByteArray &data);
QString md5HexHash(const QString &text);
QByteArray sha1Hash(const QByteArray &data);
QByteArray sha1Hash(const QString &text);
QString sha1HexHash(const QByteArray &data);
QString sha1HexHash(const QString &text);

// The name of a file derived from a string (account folder, cached images,
// list archives): the MD5 of the UTF-8 bytes as 32 upper-case hexadecimal
// digits. Changing it orphans every file already named with it.
QString generateHashForString(const QString &text);

} // namespace tavik
