#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

namespace tavik {

// A row's icon as a value, so that the core never touches an image type:
// either a named picture of the application's resources ("rss" of type
// "png") or the bytes of an image (a site icon). The view turns it into
// pixels.
struct SidebarIcon
{
    QString resourceName;
    QString resourceType;
    QByteArray imageData;

    static SidebarIcon resource(const QString &name, const QString &type)
    {
        return { name, type, {} };
    }
    static SidebarIcon fromData(const QByteArray &data) { return { {}, {}, data }; }

    bool isNull() const { return resourceName.isEmpty() && imageData.isEmpty(); }
    bool isResource() const { return !resourceName.isEmpty(); }
    bool operator==(const SidebarIcon &other) const = default;
};

} // namespace tavik

Q_DECLARE_METATYPE(tavik::SidebarIcon)
