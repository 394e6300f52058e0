/*
 * Turns a Qt key combination into a desktop shortcut trigger text: keysymName names the key, and
 * preferredTrigger prefixes the modifiers in a fixed order, giving an empty text for a key it
 * cannot name.
 */
#include "app/core/ShortcutTrigger.h"

namespace tavik::ShortcutTrigger {

namespace {

QString keysymName(Qt::Key key)
{
    // Letters are named by their lower-case keysym: with SHIFT in front the
    // desktop still matches the key, whatever the layout prints on it.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return QString(QChar(u'a' + (key - Qt::Key_A)));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return QString(QChar(u'0' + (key - Qt::Key_0)));
    // Key_F1 to Key_F35 are consecutive too, so Key_F12 gives "F12".
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return QStringLiteral("F%1").arg(key - Qt::Key_F1 + 1);
    switch (key) {
    case Qt::Key_Space:
        return QStringLiteral("space");
    case Qt::Key_Return:
        return QStringLiteral("Return");
    case Qt::Key_Enter:
        // Return is the main key and Enter the keypad's, so they get different names.
        return QStringLiteral("KP_Enter");
    case Qt::Key_Tab:
        return QStringLiteral("Tab");
    case Qt::Key_Escape:
        return QStringLiteral("Escape");
    case Qt::Key_Backspace:
        return QStringLiteral("BackSpace");
    case Qt::Key_Insert:
        return QStringLiteral("Insert");
    case Qt::Key_Delete:
        return QStringLiteral("Delete");
    case Qt::Key_Home:
        return QStringLiteral("Home");
    case Qt::Key_End:
        return QStringLiteral("End");
    case Qt::Key_PageUp:
        return QStringLiteral("Page_Up");
    case Qt::Key_PageDown:
        return QStringLiteral("Page_Down");
    case Qt::Key_Left:
        return QStringLiteral("Left");
    case Qt::Key_Right:
        return QStringLiteral("Right");
    case Qt::Key_Up:
        return QStringLiteral("Up");
    case Qt::Key_Down:
        return QStringLiteral("Down");
    default:
        // Keys not listed, such as punctuation, get no name.
        return QString();
    }
}

} // namespace

QString preferredTrigger(QKeyCombination combination)
{
    const QString key = keysymName(combination.key());
    if (key.isEmpty())
        return QString();
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    QString trigger;
    const struct
    {
        Qt::KeyboardModifier modifier;
        const char *name;
    } names[] = {
        { Qt::ControlModifier, "CTRL+" },
        { Qt::AltModifier, "ALT+" },
        { Qt::ShiftModifier, "SHIFT+" },
        { Qt::MetaModifier, "LOGO+" },
    };
    // The order is that of names, not of pressing: Shift+Control+K gives "CTRL+SHIFT+k". Modifiers
    // outside these four, such as the keypad flag, are dropped.
    for (const auto &name : names) {
        if (modifiers & name.modifier)
            trigger += QLatin1String(name.name);
    }
    return trigger + key;
}

} // namespace tavik::ShortcutTrigger
