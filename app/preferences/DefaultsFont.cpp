#include "app/preferences/DefaultsFont.h"

#include "platform/UserDefaults.h"

#include <QApplication>
#include <QFontInfo>

namespace tavik {

QFont DefaultsFont::fontFor(const UserDefaults &defaults, const QString &familyKey,
                            const QString &sizeKey)
{
    const QString family = defaults.stringForKey(familyKey);
    QFont font(family);
    // The font database answers with a substitute for a missing family.
    if (family.isEmpty() || QFontInfo(font).family().compare(family, Qt::CaseInsensitive) != 0)
        font = QApplication::font();
    const double size = defaults.doubleForKey(sizeKey);
    if (size > 0)
        font.setPointSizeF(size);
    return font;
}

} // namespace tavik
