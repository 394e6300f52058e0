/*
 * Builds a 16 x 16 single-colour PNG in memory from a number, using zlib both to deflate the pixel
 * rows and to compute each chunk's CRC. The result is the PNG signature followed by three chunks:
 * header, compressed pixels and end marker.
 */
#include "tools/SamplePng.h"

#include <QtEndian>
#include <zlib.h>

namespace tavik {

namespace {

// A chunk is laid out as a big-endian length of the data alone, the four-byte type, the data, then
// a CRC taken over type and data together.
void appendChunk(QByteArray &png, const char *type, const QByteArray &data)
{
    char length[4];
    qToBigEndian(quint32(data.size()), length);
    png.append(length, 4);
    const QByteArray typed = QByteArray(type, 4) + data;
    png.append(typed);
    char crc[4];
    qToBigEndian(
        quint32(crc32(0, reinterpret_cast<const Bytef *>(typed.constData()), uInt(typed.size()))),
        crc);
    png.append(crc, 4);
}

} // namespace

QByteArray samplePng(int number)
{
    const int size = 16;
    static const quint8 palette[8][3] = { { 0xd9, 0x48, 0x3b }, { 0x3b, 0x7d, 0xd8 },
                                          { 0x2e, 0xa0, 0x5a }, { 0xf2, 0xb1, 0x34 },
                                          { 0x8e, 0x44, 0xad }, { 0x16, 0xa0, 0x85 },
                                          { 0x7f, 0x8c, 0x8d }, { 0xe6, 0x7e, 0x22 } };
    // The double modulo keeps negative numbers in 0..7: -3 % 8 is -3, plus 8 is 5, and 5 % 8 is 5.
    const quint8 *colour = palette[((number % 8) + 8) % 8];

    QByteArray header(13, '\0');
    qToBigEndian(quint32(size), header.data());
    qToBigEndian(quint32(size), header.data() + 4);
    header[8] = 8; // bit depth
    header[9] = 2; // truecolour
    QByteArray pixels;
    // Each scanline is one filter byte followed by 16 RGB triples, so the raw data is 16 x (1 +
    // 48) = 784 bytes.
    for (int y = 0; y < size; ++y) {
        pixels.append('\0'); // filter: none
        for (int x = 0; x < size; ++x)
            pixels.append(reinterpret_cast<const char *>(colour), 3);
    }
    // compressBound gives the worst-case output size; compress then overwrites packedSize with the
    // real length, which the resize below trims to.
    uLongf packedSize = compressBound(uLong(pixels.size()));
    QByteArray packed(qsizetype(packedSize), Qt::Uninitialized);
    compress(reinterpret_cast<Bytef *>(packed.data()), &packedSize,
             reinterpret_cast<const Bytef *>(pixels.constData()), uLong(pixels.size()));
    packed.resize(qsizetype(packedSize));

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", packed);
    appendChunk(png, "IEND", QByteArray());
    return png;
}

} // namespace tavik
