#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace tavik {

// The program's own images, looked up by the names the rest of the program
// uses as keys ("23unread", "starred.png", "unread_header.tiff",
// "gradBarBack", "10stop", "09refresh", "tavik" for the program's icon). A
// key's extension only says what the key is called; every image is a PNG
// resource named by the key's base name.
class ReadingImages
{
public:
    // Null for a key that names no image.
    static QPixmap pixmap(const QString &key);
    static QIcon icon(const QString &key);
    // The resource path a key names (whether or not the image exists).
    static QString resourcePath(const QString &key);
};

} // namespace tavik
