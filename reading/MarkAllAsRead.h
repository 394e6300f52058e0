#pragma once

#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

namespace tavik {

class GoogleConnector;
class Sidebar;
class UserDefaults;

// Marks a whole stream read: the service first, and only once it accepted,
// the store, the listed articles and the badges.
class MarkAllAsRead
{
public:
    // `reloadSidebarObject` is the object of the notifications posted here.
    MarkAllAsRead(std::shared_ptr<GoogleConnector> connector, Sidebar *sidebar,
                  QVariant poster = {});

    // Whether marking `key` read asks the user first: the two all-items
    // streams from the menu, every time from the launcher's menu, never
    // once the user chose not to be warned ("dontwarnforallread").
    static bool needsConfirmation(const QString &key, bool fromLauncherMenu,
                                  const UserDefaults &defaults);
    // The user's "Yes", with the state of the "Don't warn again" box.
    static void confirmed(UserDefaults &defaults, bool dontWarnAgain);

    // Worker: the service's mark-all; on success the local part on the main
    // thread (waited for), then "fireunreadtimer". Answers the service's reply.
    bool markAllArticlesRead(const QString &key);
    // Main thread. `cutOffUsec`: the time the service's mark-all was sent
    // for (by default now); items crawled later stay unread there.
    void markAllArticlesReadOnMain(const QString &key,
                                   std::optional<qint64> cutOffUsec = std::nullopt);

private:
    // Now, in whole seconds, as the service takes a mark-all's time.
    static qint64 cutOffNow();
    void markStreamRead(const QString &key);

    std::shared_ptr<GoogleConnector> m_connector;
    Sidebar *m_sidebar;
    QVariant m_poster;
};

} // namespace tavik
