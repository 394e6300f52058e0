#pragma once

#include "app/core/NotificationRules.h"
#include "data/records/Article.h"

#include <QDBusConnection>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QUrl>
#include <atomic>
#include <functional>

class QDBusServiceWatcher;

namespace tavik {

// Delivers the program's notices to the desktop's notification server
// (org.freedesktop.Notifications) and carries out a click on one that
// names an article.
class DesktopNotifications : public QObject
{
    Q_OBJECT

public:
    static const QString ServerName;

    struct Ports
    {
        QDBusConnection bus = QDBusConnection(QString());
        // The program's own icon, under the site's.
        QImage originalIcon;
        // "favicons.db": host → icon image data.
        std::function<QByteArray(const QString &host)> siteIcon;
        // A click: marking runs on workers inside these.
        std::function<void(const ArticlePtr &)> markItemAsRead;
        std::function<void(const ArticlePtr &)> markItemAsClicked;
        std::function<void()> showMainWindow;
        // Opens by "openurlsintabs": a web tab or the desktop's browser.
        std::function<void(const QUrl &)> openLink;
    };

    explicit DesktopNotifications(Ports ports, QObject *parent = nullptr);
    ~DesktopNotifications() override;

    // Any thread. `context` is an archived article or empty.
    void growlNotify(const QByteArray &context, const QString &title, const QString &description,
                     const QString &name, int sequence);
    bool showWithNotification() const;
    bool growlAvailable() const { return m_growlAvailable.load(); }

    // The five notice names, in their order.
    static QStringList registrationNames();

private slots:
    void actionInvoked(uint id, const QString &action);
    void notificationClosed(uint id, uint reason);

private:
    struct Notice
    {
        QString summary;
        QString body;
        QImage image;
        ArticlePtr article;
    };

    void growlIsReady();
    void send(const Notice &notice);
    QImage iconFor(const ArticlePtr &article) const;
    void sendNow(const Notice &notice);

    Ports m_ports;
    QDBusServiceWatcher *m_watcher = nullptr;
    std::atomic<bool> m_growlAvailable { false };
    // Clicks can come for notices of this run only; closed ones leave.
    QHash<uint, ArticlePtr> m_contexts;
    int m_markup = -1;
};

} // namespace tavik
