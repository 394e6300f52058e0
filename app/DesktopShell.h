#pragma once

#include "app/DefaultReader.h"
#include "app/DesktopNotifications.h"
#include "app/NetworkReload.h"
#include "app/UnreadDisplay.h"

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <functional>

class QMainWindow;

namespace tavik {

class DBusInterface;

// The window's ties to the desktop: the unread display with its tray and
// launcher count, and the requests that reach the running instance over the
// session bus.
class DesktopShell : public QObject
{
    Q_OBJECT

public:
    struct Ports
    {
        UnreadDisplay::Ports display;
        DesktopNotifications::Ports notifications;
        // Quick-adds a web address (worker thread inside).
        std::function<void(const QString &address)> subscribe;
        std::function<void()> reload;
        // Asked once the sidebar is filled, unless told not to ask.
        std::shared_ptr<DefaultReader> defaultReader;
        // The tray's menu: the window's commands, then Quit.
        QList<QAction *> statusMenuActions;
        // The object the refresh request after a network change carries.
        QVariant poster;
    };

    explicit DesktopShell(Ports ports, QObject *parent = nullptr);
    ~DesktopShell() override;

    UnreadDisplay &unreadDisplay() { return m_display; }
    DesktopNotifications &notifications() { return m_notifications; }

    // Requests of the bus interface reach the window from now on; those
    // other than Show wait for sidebarFilled().
    void attach(DBusInterface *interface);
    void sidebarFilled();
    // Offers to make the program the desktop's feed reader (window-modal).
    void checkForDefault();

    // Makes the main window visible, raised and active.
    void showMainWindow();
    // A click on the tray: brings the window forward, or, when it is the
    // active one, hides it (tray-only mode: pops the tray's menu up).
    void statusbarclick();

private:
    void askToBecomeDefault();
    void observePreferences();

    Ports m_ports;
    UnreadDisplay m_display;
    DesktopNotifications m_notifications;
    NetworkReload m_networkReload;
    std::unique_ptr<QMenu> m_statusBarMenu;
    bool m_sidebarFilled = false;
    QPointer<DBusInterface> m_interface;
};

} // namespace tavik
