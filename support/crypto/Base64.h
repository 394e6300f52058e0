#pragma once

#include <QByteArray>
#include <QString>

namespace tavik {

// Lenient Base64 decoding that never fails: characters outside the alphabet
// (line breaks, blanks, anything non-ASCII) are skipped, decoding stops at the
// first "=", and an incomplete last group without "=" is dropped. A null
// string gives empty data.
QByteArray dataWithBase64EncodedString(const QString &text);

// Standard Base64 with "=" padding. With a non-zero `lineLength`, lines hold
// that length rounded up to a multiple of 4 and each full line ends with
// "\n", the last one too; 0 writes a single line.
QString base64EncodingWithLineLength(const QByteArray &data, unsigned lineLength);

} // namespace tavik
