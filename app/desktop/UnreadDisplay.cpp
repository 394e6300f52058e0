#include "app/desktop/UnreadDisplay.h"

#include "app/core/UnreadDisplayRules.h"
#include "app/desktop/StarBadgeIcon.h"
#include "app/window/WindowLogLevel.h"
#include "platform/UserDefaults.h"
#include "support/logging/DDLog.h"

#include <QDBusMessage>
#include <QIcon>
#include <QMainWindow>
#include <QMenu>
#include <QPixmap>

namespace tavik {

namespace {

std::atomic<int> &ddLogLevel = WindowLogLevel::level();

const QString LauncherEntryPath = QStringLiteral("/org/tavik/Tavik/LauncherEntry");
const QString LauncherEntryInterface = QStringLiteral("com.canonical.Unity.LauncherEntry");

qint64 showInDockMenu()
{
    return UserDefaults::standardUserDefaults().integerForKey(QStringLiteral("showInDockMenu"));
}

bool flag(const char *key)
{
    return UserDefaults::standardUserDefaults().boolForKey(QString::fromLatin1(key));
}

// Each step runs on its own: a failure ends that step only.
template<typename Step> void guarded(const char *name, Step step)
{
    try {
        step();
    } catch (const std::exception &error) {
        DDLogError(QStringLiteral("unread display, %1: %2")
                       .arg(QString::fromLatin1(name), QString::fromUtf8(error.what())));
    }
}

} // namespace

const QString UnreadDisplay::LauncherAppUri
    = QStringLiteral("application://org.tavik.Tavik.desktop");

UnreadDisplay::UnreadDisplay(Ports ports, QObject *parent)
    : QObject(parent)
    , m_ports(std::move(ports))
    , m_hudLabel(UnreadDisplayRules::hudLabel(0))
{ }

UnreadDisplay::~UnreadDisplay() = default;

void UnreadDisplay::showUnreadOnIconAndTitle(qint64 count)
{
    // A nested event loop while drawing may call again; that call is dropped.
    if (m_isUpdatingIconTitle)
        return;
    m_isUpdatingIconTitle = true;
    const int shown = UnreadDisplayRules::shownCount(count);
    guarded("status item", [&] { setAppStatusBarIcon(quint32(shown)); });
    guarded("title", [&] {
        if (m_ports.window && !(m_ports.menuIsOpen && m_ports.menuIsOpen()))
            m_ports.window->setWindowTitle(UnreadDisplayRules::windowTitle(shown));
        m_hudLabel = UnreadDisplayRules::hudLabel(shown);
    });
    guarded("launcher", [&] { sendLauncherCount(shown); });
    guarded("window icon", [&] { showWindowIconBadge(shown); });
    m_isUpdatingIconTitle = false;
}

void UnreadDisplay::sendLauncherCount(int shown)
{
    if (!m_ports.bus.isConnected())
        return;
    const bool visible
        = UnreadDisplayRules::launcherCountVisible(showInDockMenu(), flag("showiconbadge"), shown);
    QDBusMessage signal = QDBusMessage::createSignal(LauncherEntryPath, LauncherEntryInterface,
                                                     QStringLiteral("Update"));
    QVariantMap properties;
    properties.insert(QStringLiteral("count"), qint64(visible ? shown : 0));
    properties.insert(QStringLiteral("count-visible"), visible);
    signal << LauncherAppUri << properties;
    m_ports.bus.send(signal);
}

void UnreadDisplay::showWindowIconBadge(int shown)
{
    if (!m_ports.window || m_ports.originalIcon.isNull())
        return;
    // The classic style leaves the count to the launcher entry; a star drawn
    // before the style changed goes with it.
    if (flag("showclassicbadge")) {
        if (!m_windowIcon.isNull())
            m_ports.window->setWindowIcon(QIcon(QPixmap::fromImage(m_ports.originalIcon)));
        m_windowIcon = QImage();
        return;
    }
    m_windowIcon = StarBadgeIcon::drawnIcon(m_ports.originalIcon, shown, flag("showiconbadge"));
    m_ports.window->setWindowIcon(QIcon(QPixmap::fromImage(m_windowIcon)));
}

void UnreadDisplay::setIconShownIn()
{
    if (!UnreadDisplayRules::wantsStatusItem(showInDockMenu())) {
        m_statusItem.reset();
        return;
    }
    makeStatusIcon();
    setAppStatusBarIcon(quint32(currentStatusCount()));
}

void UnreadDisplay::makeStatusIcon()
{
    if (m_statusItem || !UnreadDisplayRules::wantsStatusItem(showInDockMenu())
        || !m_ports.makeStatusItem)
        return;
    m_statusItem = m_ports.makeStatusItem();
    if (!m_statusItem)
        return;
    connect(m_statusItem.get(), &StatusItem::clicked, this, &UnreadDisplay::statusItemClicked);
    connect(m_statusItem.get(), &StatusItem::doubleClicked, this,
            &UnreadDisplay::statusItemDoubleClicked);
    connect(m_statusItem.get(), &StatusItem::middleClicked, this,
            &UnreadDisplay::statusItemMiddleClicked);
    if (m_statusBarMenu)
        m_statusItem->setMenu(m_statusBarMenu);
    setAppStatusBarIcon(0);
}

void UnreadDisplay::setAppStatusBarIcon(quint32 count)
{
    if (!m_statusItem)
        return;
    const UnreadDisplayRules::StatusItemLook look = UnreadDisplayRules::statusItemLook(
        count, flag("showstatusiconcolored"), flag("showstatusiconnumber"));
    m_statusItem->setImage(look.image);
    m_statusItem->setTitle(look.title);
}

void UnreadDisplay::preferencesShowStatusIconColorNumber()
{
    setAppStatusBarIcon(quint32(currentStatusCount()));
}

void UnreadDisplay::setStatusBarMenu(QMenu *menu)
{
    m_statusBarMenu = menu;
    if (m_statusItem)
        m_statusItem->setMenu(menu);
}

int UnreadDisplay::currentStatusCount() const
{
    const int known = m_ports.numberOfUnread ? m_ports.numberOfUnread() : 0;
    return UnreadDisplayRules::statusItemCount(known,
                                               m_ports.unreadCountFromDatabase
                                                   ? m_ports.unreadCountFromDatabase
                                                   : std::function<int()>([] { return 0; }));
}

} // namespace tavik
