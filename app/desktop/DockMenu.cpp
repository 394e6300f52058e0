/*
 * Builds the menu that the launcher and the tray show, from copies of menu bar commands found by
 * their objectName, a "Mark all articles as read" item and the caller's trailing actions. The menu
 * is built once when the object is made and built again from scratch on every aboutToShow, so a
 * menu bar that changed in between is picked up. Each copied item forwards its trigger to the menu
 * bar's action and follows that action's enabled state.
 */
#include "app/desktop/DockMenu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace tavik {

namespace {

// Compared with objectName on the menu bar's items and set as objectName on this menu's items.
const QString ReloadAction = QStringLiteral("reloadButtonPressed:");
const QString MarkAllAction = QStringLiteral("markAllAsReadDockMenu:");

} // namespace

DockMenu::DockMenu(Parts parts, QObject *parent)
    : QObject(parent)
    , m_parts(std::move(parts))
    , m_menu(std::make_unique<QMenu>())
{
    m_menu->setObjectName(QStringLiteral("DockMenu"));
    m_menu->setTitle(QStringLiteral("DockMenu"));
    // Built here too, so appDockMenu() has content before the menu is first opened.
    applicationDockMenu();
    connect(m_menu.get(), &QMenu::aboutToShow, this, &DockMenu::applicationDockMenu);
}

DockMenu::~DockMenu() = default;

QAction *DockMenu::findMainMenuItemWithAction(const QMenuBar *menuBar, const QString &action)
{
    if (!menuBar)
        return nullptr;
    // Searches only one level: the items of each top-level menu, not submenus nested inside them.
    // The first match in menu bar order wins.
    for (QAction *top : menuBar->actions()) {
        if (!top->menu())
            continue;
        for (QAction *item : top->menu()->actions()) {
            if (item->objectName() == action)
                return item;
        }
    }
    return nullptr;
}

QAction *DockMenu::dockMenuItemForAction(const QMenuBar *menuBar, const QString &action,
                                         QObject *parent)
{
    QAction *original = findMainMenuItemWithAction(menuBar, action);
    if (!original)
        return nullptr;
    // Only the text and the enabled state carry over, so the copy has no shortcut.
    auto *item = new QAction(original->text(), parent);
    item->setObjectName(action);
    item->setEnabled(original->isEnabled());
    // The copy runs the original, so a command the window has disabled
    // (reload while a cycle runs) stays without effect here too.
    connect(item, &QAction::triggered, original, [original] { original->trigger(); });
    // The copy is the context of this connection, so the connection ends when the copy is deleted
    // at the next rebuild.
    connect(original, &QAction::changed, item,
            [item, original] { item->setEnabled(original->isEnabled()); });
    return item;
}

QMenu *DockMenu::applicationDockMenu()
{
    // Drops the previous build's items, so repeated openings don't pile up copies.
    m_menu->clear();
    if (QAction *reload = dockMenuItemForAction(m_parts.menuBar, ReloadAction, m_menu.get()))
        m_menu->addAction(reload);
    QAction *markAll = m_menu->addAction(tr("Mark all articles as read"));
    markAll->setObjectName(MarkAllAction);
    connect(markAll, &QAction::triggered, this, [this] {
        if (m_parts.markAllAsReadDockMenu)
            m_parts.markAllAsReadDockMenu();
    });
    // The separator is added only when trailing actions follow it, so the menu never ends in a
    // separator.
    if (!m_parts.trailing.isEmpty()) {
        m_menu->addSeparator();
        m_menu->addActions(m_parts.trailing);
    }
    return m_menu.get();
}

} // namespace tavik
