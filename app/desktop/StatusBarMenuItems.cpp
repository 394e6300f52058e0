#include "app/desktop/StatusBarMenuItems.h"

#include "app/articles/ArticleMenuItems.h"
#include "platform/UserDefaults.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

namespace tavik {

namespace {

QAction *namedItem(QWidget *window, const QString &title, const char *name, bool checkable)
{
    auto *item = new QAction(title, window);
    item->setObjectName(QLatin1String(name));
    item->setCheckable(checkable);
    // Off until the rules have seen a selection.
    item->setEnabled(false);
    return item;
}

} // namespace

StatusBarMenuItems::StatusBarMenuItems(QWidget *window, Hooks hooks, QObject *parent)
    : QObject(parent)
    , m_hooks(std::move(hooks))
{
    menuUnreadStatus = namedItem(window, tr("Unread"), "menuUnreadStatus", true);
    menuFavorStatus = namedItem(window, tr("Starred"), "menuFavorStatus", true);
    menuOpenWebsiteStatus = namedItem(window, QString(), "menuOpenWebsiteStatus", false);
    menuEditTagsStatus = namedItem(window, tr("Edit Tags..."), "menuEditTagsStatus", false);
    m_separator = new QAction(window);
    m_separator->setSeparator(true);
    const auto call = [this](const std::function<void(const ArticlePtr &)> &action) {
        const ArticlePtr article = selected();
        if (article && action)
            action(article);
    };
    connect(menuUnreadStatus, &QAction::triggered, this,
            [this, call] { call(m_hooks.toggleUnread); });
    connect(menuFavorStatus, &QAction::triggered, this,
            [this, call] { call(m_hooks.toggleFavor); });
    connect(menuEditTagsStatus, &QAction::triggered, this,
            [this, call] { call(m_hooks.editTags); });
    connect(menuOpenWebsiteStatus, &QAction::triggered, this, [this] {
        if (m_hooks.openWebsite)
            m_hooks.openWebsite();
    });
    updateWebsiteTitle();
}

QList<QAction *> StatusBarMenuItems::items() const
{
    return { menuUnreadStatus, menuFavorStatus, menuOpenWebsiteStatus, menuEditTagsStatus,
             m_separator };
}

void StatusBarMenuItems::watch(QMenu *menu)
{
    if (menu)
        connect(menu, &QMenu::aboutToShow, this, &StatusBarMenuItems::updateStatusBarMenu);
}

ArticlePtr StatusBarMenuItems::selected() const
{
    return m_hooks.selectedArticle ? m_hooks.selectedArticle() : nullptr;
}

void StatusBarMenuItems::updateWebsiteTitle()
{
    // The item reads like the menu bar's first website item, which opens
    // where the preferences say.
    menuOpenWebsiteStatus->setText(
        ArticleMenuItems::websiteItemTitles(
            UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("openurlsintabs")))
            .first);
}

void StatusBarMenuItems::updateStatusBarMenu()
{
    updateWebsiteTitle();
    // A flag may have changed since the selection did (a star from the list).
    if (m_hooks.refreshArticleCommands)
        m_hooks.refreshArticleCommands();
    if (m_hooks.sidebarHasFocus && m_hooks.sidebarHasFocus())
        menuOpenWebsiteStatus->setEnabled(false);
}

} // namespace tavik
