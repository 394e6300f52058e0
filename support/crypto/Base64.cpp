/*
 * Converts between bytes and Base64 text. Decoding looks up each UTF-16 unit in a 128-entry table
 * built at compile time from the alphabet, turns four six-bit values into three bytes, and stops
 * at the first padding character. Encoding walks the bytes three at a time, writes four alphabet
 * characters per group and can break lines.
 */
#include "support/crypto/Base64.h"

#include <array>

namespace tavik {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Table markers: real values run from 0 to 63, so these two negatives cannot clash with a
// character's value.
constexpr int skip = -1;
constexpr int padding = -2;

constexpr std::array<int, 128> decodingTable()
{
    std::array<int, 128> table {};
    for (int &value : table)
        value = skip;
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(alphabet[i])] = i;
    table['='] = padding;
    return table;
}

constexpr std::array<int, 128> valueOf = decodingTable();

} // namespace

QByteArray dataWithBase64EncodedString(const QString &text)
{
    QByteArray result;
    result.reserve(text.size() * 3 / 4);
    int group[4] = {};
    int collected = 0;
    for (const QChar ch : text) {
        const char16_t unit = ch.unicode();
        // Units of 128 and above fall outside the table and are skipped like any other unknown
        // character.
        const int value = unit < valueOf.size() ? valueOf[unit] : skip;
        if (value == skip)
            continue;
        // Two collected values before the padding give one byte, three give two; e.g. TWE= decodes
        // to M and a.
        if (value == padding) {
            // A lone value before "=" is invalid input; it still gives one
            // byte, its six bits at the top.
            if (collected >= 1)
                result.append(char(group[0] << 2 | group[1] >> 4));
            if (collected == 3)
                result.append(char((group[1] & 0x0f) << 4 | group[2] >> 2));
            return result;
        }
        group[collected++] = value;
        if (collected == 4) {
            result.append(char(group[0] << 2 | group[1] >> 4));
            result.append(char((group[1] & 0x0f) << 4 | group[2] >> 2));
            result.append(char((group[2] & 0x03) << 6 | group[3]));
            collected = 0;
            // group[0] is always overwritten by the next value. The other slots are cleared so
            // that a short group before the padding reads zero bits from slots it never filled.
            group[1] = group[2] = group[3] = 0;
        }
    }
    return result;
}

QString base64EncodingWithLineLength(const QByteArray &data, unsigned lineLength)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(data.constData());
    const qsizetype size = data.size();
    QString result;
    // Four characters for every started group of three bytes, e.g. 5 bytes give 8 characters.
    const qsizetype characters = (size + 2) / 3 * 4;
    result.reserve(characters + (lineLength ? characters / lineLength + 1 : 0));

    qsizetype lineCount = 0;
    for (qsizetype i = 0; i < size; i += 3) {
        const qsizetype remaining = size - i;
        const unsigned b0 = bytes[i];
        const unsigned b1 = remaining > 1 ? bytes[i + 1] : 0;
        const unsigned b2 = remaining > 2 ? bytes[i + 2] : 0;
        result.append(QLatin1Char(alphabet[b0 >> 2]));
        result.append(QLatin1Char(alphabet[(b0 & 0x03) << 4 | b1 >> 4]));
        result.append(remaining > 1 ? QLatin1Char(alphabet[(b1 & 0x0f) << 2 | b2 >> 6])
                                    : QLatin1Char('='));
        result.append(remaining > 2 ? QLatin1Char(alphabet[b2 & 0x3f]) : QLatin1Char('='));
        lineCount += 4;
        // The break comes after the group that reaches lineLength, so a lineLength of 10 gives
        // lines of 12 characters.
        if (lineLength != 0 && lineCount >= qsizetype(lineLength)) {
            result.append(QLatin1Char('\n'));
            lineCount = 0;
        }
    }
    return result;
}

} // namespace tavik
