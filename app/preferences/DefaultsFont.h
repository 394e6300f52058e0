#pragma once

#include <QFont>
#include <QString>

namespace tavik {

class UserDefaults;

// The font that a family default and a size default stand for, as the
// window draws with it. The registered family comes from another desktop
// and is seldom installed: where the named family is missing, the
// application's font takes its place at the stored size, and the
// preferences show that font, not the name nobody sees.
class DefaultsFont
{
public:
    DefaultsFont() = delete;

    static QFont fontFor(const UserDefaults &defaults, const QString &familyKey,
                         const QString &sizeKey);
};

} // namespace tavik
