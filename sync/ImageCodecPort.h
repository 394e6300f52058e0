#pragma once

#include <QByteArray>
#include <QString>

namespace tavik {

// Images for the core, which links no image library: whether downloaded
// bytes form an image, and an image in the TIFF form the icon store keeps.
// Called on the worker that fetched the bytes; implementations are
// thread-safe.
class ImageCodecPort
{
public:
    virtual ~ImageCodecPort() = default;

    virtual bool isImage(const QByteArray &data) const = 0;
    // The image re-encoded as TIFF; empty when the bytes are not an image.
    virtual QByteArray tiffData(const QByteArray &data) const = 0;
    // One of the application's pictures ("rss" of type "png") as TIFF;
    // empty when there is no such picture.
    virtual QByteArray resourceTIFF(const QString &name, const QString &type) const = 0;
};

} // namespace tavik
