#pragma once

#include "sync/ImageCodecPort.h"

namespace tavik {

// ImageCodecPort on QImage. The application's pictures are read from the Qt
// resources under ":/icons/" ("rss" of type "png" is ":/icons/rss.png").
// QImage may be used on any thread.
class QImageCodec : public ImageCodecPort
{
public:
    bool isImage(const QByteArray &data) const override;
    QByteArray tiffData(const QByteArray &data) const override;
    QByteArray resourceTIFF(const QString &name, const QString &type) const override;

    // Whether this installation can write TIFF at all (the format plugin).
    static bool canWriteTIFF();
};

} // namespace tavik
