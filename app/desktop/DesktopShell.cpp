/*
 * Ties the program's desktop presence together: the unread display and its status item, the dock
 * menu, the hot key and the D-Bus scripting entry. The shell hands its own window actions to
 * DBusInterface as handlers and marks it ready once the sidebar has been filled, which is also
 * when it checks, off the main thread, whether the program is the default feed reader and offers
 * to become it. Preference-change notifications are observed and applied through the main thread.
 * Clicks on the status item and the hot key show, raise or close the main window.
 */
#include "app/desktop/DesktopShell.h"

#include "app/desktop/DBusInterface.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/ThreadRegistry.h"
#include "platform/UserDefaults.h"

#include <QCheckBox>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

namespace tavik {

DesktopShell::DesktopShell(Ports ports, QObject *parent)
    : QObject(parent)
    , m_ports(std::move(ports))
    , m_display(m_ports.display)
    , m_notifications(m_ports.notifications)
    , m_hotKey(m_ports.display.bus, [this] { hotKeyPressed(); })
    , m_networkReload(m_ports.poster)
{
    // The dock menu's mark-all entry goes through the same method as the scripted MarkAllRead, and
    // the menu doubles as the status item's menu.
    m_dockMenu = std::make_unique<DockMenu>(DockMenu::Parts {
        m_ports.menuBar, [this] { markAllAsReadDockMenu(); }, m_ports.statusMenuActions });
    m_display.setStatusBarMenu(m_dockMenu->appDockMenu());
    observePreferences();
    connect(&m_display, &UnreadDisplay::statusItemClicked, this, &DesktopShell::statusbarclick);
    connect(&m_display, &UnreadDisplay::statusItemDoubleClicked, this,
            &DesktopShell::showMainWindow);
}

DesktopShell::~DesktopShell() = default;

void DesktopShell::observePreferences()
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    // Observers may fire on any thread; each step is wrapped to run through MainThread::runSync,
    // so the observer's own thread does not touch the display.
    const auto onMain = [this](std::function<void()> step) {
        return [this, step](const Notification &) { MainThread::runSync(step); };
    };
    center.addObserver(this, QStringLiteral("preferencesShowStatusIcon"), {},
                       onMain([this] { m_display.setIconShownIn(); }));
    center.addObserver(this, QStringLiteral("preferencesShowStatusIconColorNumber"), {},
                       onMain([this] { m_display.preferencesShowStatusIconColorNumber(); }));
    center.addObserver(this, QStringLiteral("preferencesShowBadge"), {}, onMain([this] {
                           const auto &badge = m_ports.readingListBadge;
                           // Without a badge port the count shown is 0.
                           m_display.showUnreadOnIconAndTitle(badge ? badge() : 0);
                       }));
}

void DesktopShell::attach(DBusInterface *interface)
{
    // A null interface is stored too, so a later sidebarFilled calls no interface at all.
    m_interface = interface;
    if (!interface)
        return;
    DBusInterface::Handlers handlers;
    handlers.subscribe = m_ports.subscribe;
    // The window is shown before the port runs so the sheet opens on a visible window; without a
    // newNote port the request counts as taken.
    handlers.newNote = [this](const QString &text) {
        // The sheet opens on the window.
        showMainWindow();
        return !m_ports.newNote || m_ports.newNote(text);
    };
    handlers.reload = m_ports.reload;
    handlers.markAllRead = [this] { markAllAsReadDockMenu(); };
    handlers.show = [this] { showMainWindow(); };
    // Handlers go in before setReady, so requests released by readiness have something to run.
    interface->setHandlers(std::move(handlers));
    // The sidebar may have been filled from the stored archives before the
    // interface was attached.
    if (m_sidebarFilled)
        interface->setReady();
}

void DesktopShell::sidebarFilled()
{
    // The flag lets a later attach mark the interface ready at once.
    m_sidebarFilled = true;
    if (m_interface)
        m_interface->setReady();
    // Runs on every call, so each fill asks about the default again unless the user opted out.
    checkForDefault();
}

void DesktopShell::checkForDefault()
{
    // The shared pointer is copied into the worker, keeping the reader alive however long xdg-mime
    // takes; the shell itself is guarded by a QPointer.
    const std::shared_ptr<DefaultReader> reader = m_ports.defaultReader;
    if (!reader
        || UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("dontaskfordefaultapp")))
        return;
    // xdg-mime is a process of its own: asked off the main thread.
    QPointer<DesktopShell> self(this);
    ThreadRegistry::instance().startWorker(QStringLiteral("checkForDefault"), [self, reader] {
        // A quit ends xdg-mime unanswered: that says nothing of the default.
        if (reader->isDefaultRSSReader() || QThread::currentThread()->isInterruptionRequested())
            return;
        // The dialog is built on the main thread; a shell destroyed in the meantime shows none.
        MainThread::post([self] {
            if (self)
                self->askToBecomeDefault();
        });
    });
}

void DesktopShell::askToBecomeDefault()
{
    auto *alert
        = new QMessageBox(QMessageBox::Warning, tr("Default feed reader"),
                          tr("Default feed reader"), QMessageBox::NoButton, m_ports.display.window);
    alert->setObjectName(QStringLiteral("defaultReaderAlert"));
    alert->setInformativeText(
        tr("Tavik is currently not your default RSS reader.\nSet Tavik as default application?"));
    QAbstractButton *setAsDefault = alert->addButton(tr("Set as default"), QMessageBox::AcceptRole);
    alert->addButton(tr("Don't set"), QMessageBox::RejectRole);
    alert->setCheckBox(new QCheckBox(tr("Don't ask again")));
    // Window-modal and opened with open(), the alert does not block the caller and deletes itself
    // once closed.
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    const std::shared_ptr<DefaultReader> reader = m_ports.defaultReader;
    connect(alert, &QMessageBox::finished, this, [alert, setAsDefault, reader] {
        // The "don't ask" choice is stored whichever button was pressed.
        if (alert->checkBox()->isChecked())
            UserDefaults::standardUserDefaults().setBool(QStringLiteral("dontaskfordefaultapp"),
                                                         true);
        // makeDefaultApp runs xdg-mime and may write a file, so it goes to a worker; its result is
        // not reported back.
        if (alert->clickedButton() == setAsDefault)
            ThreadRegistry::instance().startWorker(QStringLiteral("makeDefaultApp"),
                                                   [reader] { reader->makeDefaultApp(); });
    });
    alert->open();
}

void DesktopShell::showMainWindow()
{
    QMainWindow *window = m_ports.display.window;
    if (!window)
        return;
    // A minimized window needs showNormal to be restored; show alone would leave it minimized.
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    // raise and activateWindow bring an already visible window to the front and give it focus.
    window->raise();
    window->activateWindow();
}

void DesktopShell::markAllAsReadDockMenu()
{
    if (m_ports.markAllAsReadDockMenu)
        m_ports.markAllAsReadDockMenu();
}

void DesktopShell::statusbarclick()
{
    QMainWindow *window = m_ports.display.window;
    if (!window)
        return;
    // A hidden or background window is brought forward first; only a click on the active, visible
    // window does anything else.
    if (!window->isActiveWindow() || !window->isVisible()) {
        showMainWindow();
        return;
    }
    // With showInDockMenu at 2 the status item opens its menu instead of closing the window.
    if (UserDefaults::standardUserDefaults().integerForKey(QStringLiteral("showInDockMenu")) == 2) {
        if (StatusItem *item = m_display.statusItem())
            item->popUpMenu();
        return;
    }
    // Closing the window does not quit.
    window->close();
}

void DesktopShell::hotKeyPressed()
{
    QMainWindow *window = m_ports.display.window;
    if (!window)
        return;
    // The hot key toggles: it closes the window only when it is both visible and active, and
    // otherwise brings it forward.
    if (window->isVisible() && window->isActiveWindow())
        window->close();
    else
        showMainWindow();
}

} // namespace tavik
