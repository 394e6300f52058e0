// The balloons beside the article view and the tray's pop-up list.
#include "app/balloons/BalloonWindows.h"
#include "app/desktop/DesktopShell.h"
#include "app/window/MainWindowController.h"
#include "app/balloons/StatusHud.h"
#include "reading/ArticleListModel.h"
#include "sync/SyncEngine.h"

#include <QToolButton>

namespace tavik {

void MainWindowController::makeBalloons()
{
    // The balloons get the window and a lookup of the list's first selected article, which is null
    // when nothing is selected.
    BalloonWindows::Ports balloonPorts;
    balloonPorts.mainWindow = m_w.theWindow;
    balloonPorts.selectedArticle = [this]() -> ArticlePtr {
        const QList<ArticlePtr> selected = m_listModel->selectedObjects();
        return selected.isEmpty() ? nullptr : selected.first();
    };
    m_balloons = std::make_unique<BalloonWindows>(std::move(balloonPorts));
    connect(m_w.commentsImg, &QToolButton::clicked, m_balloons.get(),
            &BalloonWindows::showCommentWindow);
    connect(m_w.annotationsImg, &QToolButton::clicked, m_balloons.get(),
            &BalloonWindows::showAnnotationsWindow);

    // The pop-up marks and opens articles as a notification click does.
    DesktopNotifications::Ports links;
    // The HUD reuses the notification ports' four actions, so the pop-up's marks and opens match a
    // notice click. This dereferences m_desktopShell, so makeDesktopShell must already have run.
    makeNotificationPorts(links);
    StatusHud::Ports hudPorts;
    hudPorts.numberOfUnread = [this] { return m_engine->state().numberOfUnread.load(); };
    hudPorts.unreadCountFromDatabase = [] { return SyncEngine::getUnreadCountFromDB(); };
    hudPorts.markItemAsRead = links.markItemAsRead;
    hudPorts.markItemAsClicked = links.markItemAsClicked;
    hudPorts.openLink = links.openLink;
    hudPorts.showMainWindow = links.showMainWindow;
    m_statusHud = std::make_unique<StatusHud>(std::move(hudPorts));
    connect(&m_desktopShell->unreadDisplay(), &UnreadDisplay::statusItemMiddleClicked,
            m_statusHud.get(), &StatusHud::statusItemMiddleClicked);
}

void MainWindowController::setLatestUnreadArticles(const QList<ArticlePtr> &articles)
{
    // Before makeBalloons has made the HUD, the latest articles are dropped.
    if (m_statusHud)
        m_statusHud->setLatestUnreadArticles(articles);
}

} // namespace tavik
