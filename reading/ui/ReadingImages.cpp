#include "reading/ui/ReadingImages.h"

#include <QFileInfo>
#include <QPixmapCache>

// A static library's resources are registered only when something asks.
static void initReadingImages()
{
    Q_INIT_RESOURCE(images);
}

namespace tavik {

QString ReadingImages::resourcePath(const QString &key)
{
    static const bool registered = [] {
        initReadingImages();
        return true;
    }();
    Q_UNUSED(registered);
    // Only the base name counts, so a key never reaches outside the folder.
    return QStringLiteral(":/images/") + QFileInfo(key).completeBaseName() + QStringLiteral(".png");
}

QPixmap ReadingImages::pixmap(const QString &key)
{
    const QString path = resourcePath(key);
    QPixmap image;
    if (!QPixmapCache::find(path, &image) && image.load(path))
        QPixmapCache::insert(path, image);
    return image;
}

QIcon ReadingImages::icon(const QString &key)
{
    const QPixmap image = pixmap(key);
    return image.isNull() ? QIcon() : QIcon(image);
}

} // namespace tavik
