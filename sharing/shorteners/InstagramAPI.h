#pragma once

#include <QString>

namespace tavik {

// Finds the image file of a photo page; holds nothing, safe on any thread.
class InstagramAPI
{
public:
    // The image's URL, or "" on any failure. Blocks for the request.
    QString getDownloadForImg(const QString &key) const;
};

} // namespace tavik
