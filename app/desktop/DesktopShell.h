#pragma once

#include "app/desktop/DefaultReader.h"
#include "app/desktop/DesktopNotifications.h"
#include "app/desktop/DockMenu.h"
#include "app/desktop/GlobalHotKey.h"
#include "app/desktop/UnreadDisplay.h"
#include "app/window/NetworkReload.h"

#include <QMenuBar>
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
        // Subscribes to a web address; `finished` once that has ended.
        std::function<void(const QString &address, std::function<void()> finished)> subscribe;
        // Opens the notes sheet with the handed-over text; false when it is
        // open already (it is brought forward with its text kept).
        std::function<bool(const QString &text)> newNote;
        std::function<void()> reload;
        // Marks every item read, after the confirmation.
        std::function<void()> markAllAsReadDockMenu;
        // The reading list's badge in the sidebar (`getBadge:`), which a
        // changed badge preference shows again.
        std::function<qint64()> readingListBadge;
        // Asked once the sidebar is filled, unless told not to ask.
        std::shared_ptr<DefaultReader> defaultReader;
        // The launcher's menu takes the reload command from there.
        QPointer<QMenuBar> menuBar;
        // The tray's menu: the launcher's menu, then these (Quit).
        QList<QAction *> statusMenuActions;
        // The object the refresh request after a network change carries.
        QVariant poster;
    };

    explicit DesktopShell(Ports ports, QObject *parent = nullptr);
    ~DesktopShell() override;

    UnreadDisplay &unreadDisplay() { return m_display; }
    DesktopNotifications &notifications() { return m_notifications; }
    DockMenu *dockMenu() const { return m_dockMenu.get(); }
    GlobalHotKey &hotKey() { return m_hotKey; }

    // Requests of the bus interface reach the window from now on; those
    // other than Show wait for sidebarFilled().
    void attach(DBusInterface *interface);
    void sidebarFilled();
    // Offers to make the program the desktop's feed reader (window-modal).
    void checkForDefault();

    // Makes the main window visible, raised and active.
    void showMainWindow();
    // The launcher menu's and the bus's mark-all-read.
    void markAllAsReadDockMenu();
    // A click on the tray: brings the window forward, or, when it is the
    // active one, hides it (tray-only mode: pops the tray's menu up).
    void statusbarclick();
    // The global hot key: hides the window when it is the active one, else
    // brings it forward.
    void hotKeyPressed();

private:
    void askToBecomeDefault();
    void observePreferences();

    Ports m_ports;
    UnreadDisplay m_display;
    DesktopNotifications m_notifications;
    GlobalHotKey m_hotKey;
    NetworkReload m_networkReload;
    std::unique_ptr<DockMenu> m_dockMenu;
    bool m_sidebarFilled = false;
    QPointer<DBusInterface> m_interface;
};

} // namespace tavik
