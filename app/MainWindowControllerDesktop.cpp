// The window's ties to the desktop: tray, launcher count, title, and the
// requests of other instances over the session bus.
#include "app/DesktopShell.h"
#include "app/MainWindowController.h"
#include "data/reader/GoogleConnector.h"
#include "platform/NotificationCenter.h"
#include "platform/ThreadRegistry.h"
#include "sync/SyncEngine.h"

#include <QGuiApplication>

namespace tavik {

void MainWindowController::makeDesktopShell()
{
    // Closing the window hides it; the tray, the launcher or a second
    // `tavik` bring it back, and Quit ends the program.
    QGuiApplication::setQuitOnLastWindowClosed(false);

    DesktopShell::Ports ports;
    ports.display.window = m_w.theWindow;
    ports.display.bus = QDBusConnection::sessionBus();
    ports.display.numberOfUnread = [this] { return m_engine->state().numberOfUnread.load(); };
    ports.display.unreadCountFromDatabase = [] { return SyncEngine::getUnreadCountFromDB(); };
    ports.display.makeStatusItem
        = m_options.makeStatusItem ? m_options.makeStatusItem : &StatusItem::makeSystemTrayItem;
    ports.subscribe = [connector = m_connector](const QString &address) {
        ThreadRegistry::instance().startWorker(QStringLiteral("subscribe"), [connector, address] {
            // The periodic refresh brings the new feed into the sidebar.
            if (!connector->subscribeToFeed(address).isEmpty())
                NotificationCenter::defaultCenter().postNotification(
                    QStringLiteral("fireunreadtimer"));
        });
    };
    ports.reload = [this] { reloadButtonPressed(); };
    m_desktopShell = std::make_unique<DesktopShell>(std::move(ports));
    m_desktopShell->unreadDisplay().setIconShownIn();
}

void MainWindowController::showUnreadOnIconAndTitle(int count)
{
    m_desktopShell->unreadDisplay().showUnreadOnIconAndTitle(count);
}

void MainWindowController::checkForDefault()
{
    m_desktopShell->sidebarFilled();
}

} // namespace tavik
