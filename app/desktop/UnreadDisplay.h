#pragma once

#include "app/desktop/StatusItem.h"

#include <QDBusConnection>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QMainWindow;
class QMenu;

namespace tavik {

// Shows the reading list's unread count in the window title, the launcher
// entry (over the session bus) and the tray, and puts the tray up or takes
// it down by "showInDockMenu". Main thread only.
class UnreadDisplay : public QObject
{
    Q_OBJECT

public:
    static const QString LauncherAppUri;

    struct Ports
    {
        QMainWindow *window = nullptr;
        QDBusConnection bus = QDBusConnection(QString());
        // The last known count of the reading list (`numberOfUnread`).
        std::function<int()> numberOfUnread;
        // `getUnreadCountFromDB`, for counts the service caps.
        std::function<int()> unreadCountFromDatabase;
        // Makes the tray item; none when the desktop has no tray.
        std::function<std::unique_ptr<StatusItem>()> makeStatusItem;
        // Whether a menu of the article list is open: the title stays.
        std::function<bool()> menuIsOpen;
        // The program's icon, which the drawn badge style draws its star on.
        QImage originalIcon;
    };

    explicit UnreadDisplay(Ports ports, QObject *parent = nullptr);
    ~UnreadDisplay() override;

    void showUnreadOnIconAndTitle(qint64 count);
    // Puts the tray up or takes it down by "showInDockMenu" and draws it
    // for the current count.
    void setIconShownIn();
    void makeStatusIcon();
    void setAppStatusBarIcon(quint32 count);
    // Redraws the tray for the current count (a changed look preference).
    void preferencesShowStatusIconColorNumber();

    StatusItem *statusItem() const { return m_statusItem.get(); }
    QString hudLabel() const { return m_hudLabel; }
    // The window's icon as the drawn badge style last made it; null while
    // the classic style is on.
    QImage windowIcon() const { return m_windowIcon; }
    // The tray's menu in tray-only mode, and its context menu.
    void setStatusBarMenu(QMenu *menu);

signals:
    // The tray item was clicked; the window decides what that means.
    void statusItemClicked();
    void statusItemDoubleClicked();
    void statusItemMiddleClicked(QPoint point, bool pointKnown);

private:
    void sendLauncherCount(int shown);
    void showWindowIconBadge(int shown);
    int currentStatusCount() const;

    Ports m_ports;
    std::unique_ptr<StatusItem> m_statusItem;
    QPointer<QMenu> m_statusBarMenu;
    QString m_hudLabel;
    QImage m_windowIcon;
    bool m_isUpdatingIconTitle = false;
};

} // namespace tavik
