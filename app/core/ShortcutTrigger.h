#pragma once

#include <QString>
#include <Qt>

namespace tavik {

// The global hot key as the desktop's shortcuts portal names a trigger:
// modifiers "CTRL", "ALT", "SHIFT", "LOGO" joined by "+", then the key's
// keysym name ("CTRL+ALT+t", "LOGO+F5").
namespace ShortcutTrigger {

// Empty for a key the portal could not be asked for by name (modifiers
// alone, keys without a plain keysym): the portal then asks the user.
QString preferredTrigger(QKeyCombination combination);

} // namespace ShortcutTrigger

} // namespace tavik
