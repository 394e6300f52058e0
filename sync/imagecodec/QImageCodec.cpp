#include "sync/imagecodec/QImageCodec.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

namespace tavik {

namespace {

QByteArray encodeTIFF(const QImage &image)
{
    if (image.isNull())
        return {};
    QByteArray tiff;
    QBuffer buffer(&tiff);
    buffer.open(QIODevice::WriteOnly);
    return image.save(&buffer, "TIFF") ? tiff : QByteArray();
}

} // namespace

bool QImageCodec::isImage(const QByteArray &data) const
{
    return !QImage::fromData(data).isNull();
}

QByteArray QImageCodec::tiffData(const QByteArray &data) const
{
    return encodeTIFF(QImage::fromData(data));
}

QByteArray QImageCodec::resourceTIFF(const QString &name, const QString &type) const
{
    return encodeTIFF(QImage(QStringLiteral(":/icons/%1.%2").arg(name, type)));
}

bool QImageCodec::canWriteTIFF()
{
    return QImageWriter::supportedImageFormats().contains("tiff");
}

} // namespace tavik
