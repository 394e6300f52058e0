#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class QMenuBar;

namespace tavik {

// The launcher's menu, which the tray shows as its context menu: the menu
// bar's reload command (when the menu bar has one) and "Mark all articles
// as read", then the trailing commands the tray adds (Quit). Commands are
// known by their action's name, each QAction's objectName.
class DockMenu : public QObject
{
    Q_OBJECT

public:
    struct Parts
    {
        QPointer<QMenuBar> menuBar;
        std::function<void()> markAllAsReadDockMenu;
        QList<QAction *> trailing;
    };

    explicit DockMenu(Parts parts, QObject *parent = nullptr);
    ~DockMenu() override;

    // The item of a top-level menu of the menu bar named `action`, the menus
    // searched in order; null when none.
    static QAction *findMainMenuItemWithAction(const QMenuBar *menuBar, const QString &action);
    // A new item with the menu bar item's title and action and no shortcut;
    // null when the menu bar has none.
    static QAction *dockMenuItemForAction(const QMenuBar *menuBar, const QString &action,
                                          QObject *parent);

    // Builds the menu anew, as the desktop asks for it each time it opens.
    QMenu *applicationDockMenu();
    QMenu *appDockMenu() const { return m_menu.get(); }

private:
    Parts m_parts;
    std::unique_ptr<QMenu> m_menu;
};

} // namespace tavik
