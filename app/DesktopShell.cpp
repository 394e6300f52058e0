/*
 * Ties the main window to the tray and the session bus. The tray's clicks and double clicks come
 * from the UnreadDisplay built out of the ports. The bus interface's subscribe and reload requests
 * go to the ports' callbacks, and Show goes to showMainWindow. The interface is told it is ready
 * only once the sidebar is filled.
 */
#include "app/DesktopShell.h"

#include "app/DBusInterface.h"
#include "platform/UserDefaults.h"

#include <QMainWindow>

namespace tavik {

DesktopShell::DesktopShell(Ports ports, QObject *parent)
    : QObject(parent)
    , m_ports(std::move(ports))
    , m_display(m_ports.display)
    , m_notifications(m_ports.notifications)
{
    connect(&m_display, &UnreadDisplay::statusItemClicked, this, &DesktopShell::statusbarclick);
    connect(&m_display, &UnreadDisplay::statusItemDoubleClicked, this,
            &DesktopShell::showMainWindow);
}

DesktopShell::~DesktopShell() = default;

void DesktopShell::attach(DBusInterface *interface)
{
    m_interface = interface;
    // A null interface just clears the link; sidebarFilled then does nothing.
    if (!interface)
        return;
    DBusInterface::Handlers handlers;
    handlers.subscribe = m_ports.subscribe;
    handlers.reload = m_ports.reload;
    handlers.show = [this] { showMainWindow(); };
    interface->setHandlers(std::move(handlers));
}

void DesktopShell::sidebarFilled()
{
    if (m_interface)
        m_interface->setReady();
}

void DesktopShell::showMainWindow()
{
    QMainWindow *window = m_ports.display.window;
    if (!window)
        return;
    // A minimized window needs showNormal; show() alone would leave it minimized.
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}

void DesktopShell::statusbarclick()
{
    QMainWindow *window = m_ports.display.window;
    if (!window)
        return;
    // An inactive or hidden window comes forward instead.
    if (!window->isActiveWindow() || !window->isVisible()) {
        showMainWindow();
        return;
    }
    // With this setting at 2 the click opens the tray menu and leaves the window as it is.
    if (UserDefaults::standardUserDefaults().integerForKey(QStringLiteral("showInDockMenu")) == 2) {
        if (StatusItem *item = m_display.statusItem())
            item->popUpMenu();
        return;
    }
    // Closing the window does not quit.
    window->close();
}

} // namespace tavik
