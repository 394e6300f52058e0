/*
 * Adds the website, enclosure and next-article items to the Article menu and the articles list's
 * context menu owned by ArticleStateMenus, and refreshes them each time either menu is about to
 * show. Every action goes through an optional hook in Hooks that is checked before it is called,
 * so a missing hook leaves the item doing nothing. The two website items carry tags 0 and 1.
 * websiteItemTitles and websiteOpening turn a tag and the "openurlsintabs" preference into a title
 * and a target. Enclosure submenus are rebuilt by loadEnclMenu on each show and swapped in by
 * setSubmenu, which disables the item when there is nothing to load.
 */
#include "app/articles/ArticleMenuItems.h"

#include "app/articles/ArticleStateMenus.h"
#include "platform/UserDefaults.h"
#include "reading/ui/EnclosureMenu.h"
#include "reading/ui/PlainText.h"

#include <QAction>
#include <QIcon>
#include <QMenu>

namespace tavik {

namespace {

// The preference is read again at each call, so a change shows up the next time a menu opens or an
// item fires.
bool openUrlsInTabs()
{
    return UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("openurlsintabs"));
}

// The menu owns the new item. The object name lets the item be looked up by name later.
QAction *namedItem(QMenu *menu, const QString &title, const char *name)
{
    QAction *item = menu->addAction(title);
    item->setObjectName(QLatin1String(name));
    return item;
}

} // namespace

ArticleMenuItems::ArticleMenuItems(ArticleStateMenus &menus, Hooks hooks, QObject *parent)
    : QObject(parent)
    , m_menus(menus)
    , m_hooks(std::move(hooks))
{
    QMenu *articleMenu = menus.articleMenu();
    articleMenu->addSeparator();
    // The first title belongs to the item that follows the preference; see websiteItemTitles for
    // the order.
    const auto titles = websiteItemTitles(openUrlsInTabs());
    menuOpenWebsite = namedItem(articleMenu, titles.first, "menuOpenWebsite");
    // Tag 0 is the item that opens where the preference says and tag 1 is the alternate. The
    // connection below reads the tag back from data() when the item fires.
    menuOpenWebsite->setData(0);
    menuOpenWebsiteAlternate = namedItem(articleMenu, titles.second, "menuOpenWebsiteAlternate");
    menuOpenWebsiteAlternate->setData(1);
    for (QAction *item : { menuOpenWebsite, menuOpenWebsiteAlternate })
        connect(item, &QAction::triggered, this,
                [this, item] { menuOpenWebsiteAction(item->data().toInt()); });
    enclMenuItem = namedItem(articleMenu, tr("Enclosures"), "enclMenuItem");
    // Stays disabled until updateArticleMenu finds an article with enclosures and hangs a submenu
    // on the item.
    enclMenuItem->setEnabled(false);
    articleMenu->addSeparator();
    moveInArticleTableDown = namedItem(articleMenu, tr("Next Article"), "moveInArticleTableDown");
    moveInArticleTableDown->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down));
    nextUnreadArticleItem
        = namedItem(articleMenu, tr("Next Unread Article"), "nextUnreadArticleItem");
    nextUnreadArticleItem->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Down));
    connect(moveInArticleTableDown, &QAction::triggered, this, [this] {
        if (m_hooks.jumpToNextArticle)
            m_hooks.jumpToNextArticle();
    });
    connect(nextUnreadArticleItem, &QAction::triggered, this, [this] {
        if (m_hooks.jumpToNextUnreadArticle)
            m_hooks.jumpToNextUnreadArticle();
    });
    // Titles, enabled states and the enclosure submenu are recomputed on every show, not when the
    // selection changes.
    connect(articleMenu, &QMenu::aboutToShow, this, &ArticleMenuItems::updateArticleMenu);

    QMenu *tableMenu = menus.articlesTableMenu();
    tableMenu->addSeparator();
    openArticleWebsiteMenu
        = namedItem(tableMenu, tr("Open Article's Website"), "openArticleWebsiteMenu");
    connect(openArticleWebsiteMenu, &QAction::triggered, this,
            [this] { articlesTableMenuOpenWebsiteAction(m_menus.clickedArticle()); });
    articlesTableEncl = namedItem(tableMenu, tr("Enclosures"), "articlesTableEncl");
    articlesTableEncl->setEnabled(false);
    connect(tableMenu, &QMenu::aboutToShow, this, &ArticleMenuItems::updateTableMenu);
}

std::pair<QString, QString> ArticleMenuItems::websiteItemTitles(bool openUrlsInTabs)
{
    const QString inTab = tr("Open Article's Website In New Tab");
    const QString inBrowser = tr("Open Article's Website In Default Browser");
    // With openUrlsInTabs true the pair is ("…In New Tab", "…In Default Browser"); with false the
    // two titles are swapped.
    return openUrlsInTabs ? std::pair { inTab, inBrowser } : std::pair { inBrowser, inTab };
}

// With tabs on, tag 0 gives TabUnlessOpen and tag 1 gives Browser, both marked as clicked. With
// tabs off, tag 1 gives NewTab and is marked, while tag 0 gives Browser and is not marked. Any
// other tag falls to Browser.
ArticleMenuItems::WebsiteOpening ArticleMenuItems::websiteOpening(int tag, bool openUrlsInTabs)
{
    if (openUrlsInTabs)
        return { tag == 0 ? WebsiteTarget::TabUnlessOpen : WebsiteTarget::Browser, true };
    if (tag == 1)
        return { WebsiteTarget::NewTab, true };
    return { WebsiteTarget::Browser, false };
}

QMenu *ArticleMenuItems::loadEnclMenu(const ArticlePtr &article, QWidget *parent,
                                      const std::function<void(int tag)> &loadEnclosure)
{
    // A null article becomes an empty list, so the function returns null instead of an empty
    // submenu.
    const QList<EnclosureMenu::Item> entries
        = article ? EnclosureMenu::items(*article) : QList<EnclosureMenu::Item>();
    if (entries.isEmpty())
        return nullptr;
    // The submenu is parented to the given widget, so it is freed with that widget if setSubmenu
    // never replaces it.
    auto *menu = new QMenu(QStringLiteral("LoadEncl"), parent);
    menu->setObjectName(QStringLiteral("LoadEncl"));
    for (const EnclosureMenu::Item &entry : entries) {
        QAction *item = menu->addAction(EnclosureMenu::iconForName(entry.fileName),
                                        PlainText::menuText(entry.title));
        item->setData(entry.tag);
        // The tag is copied into the lambda by value, so each item loads its own enclosure after
        // the loop ends.
        const int tag = entry.tag;
        // Using the submenu as context object drops the connection when setSubmenu deletes the
        // submenu.
        connect(item, &QAction::triggered, menu, [loadEnclosure, tag] {
            if (loadEnclosure)
                loadEnclosure(tag);
        });
    }
    return menu;
}

void ArticleMenuItems::setSubmenu(QAction *item, QMenu *submenu)
{
    // The old submenu may be the one whose item was just chosen: it goes
    // once the event loop is back.
    if (QMenu *previous = item->menu())
        previous->deleteLater();
    item->setMenu(submenu);
    // The item is enabled exactly when it has a submenu, so a null submenu both clears and
    // disables it.
    item->setEnabled(submenu != nullptr);
}

void ArticleMenuItems::updateArticleMenu()
{
    const auto titles = websiteItemTitles(openUrlsInTabs());
    menuOpenWebsite->setText(titles.first);
    menuOpenWebsiteAlternate->setText(titles.second);

    // A missing articlesTabSelected hook counts as the Articles tab being in front. A missing
    // sidebarHasFocus hook counts as the sidebar not having focus.
    const bool articlesTab = !m_hooks.articlesTabSelected || m_hooks.articlesTabSelected();
    const ArticlePtr article
        = articlesTab && m_hooks.selectedArticle ? m_hooks.selectedArticle() : nullptr;
    const bool sidebarHasFocus = m_hooks.sidebarHasFocus && m_hooks.sidebarHasFocus();
    // Both website items need a selected article and need the sidebar not to have focus.
    menuOpenWebsite->setEnabled(article && !sidebarHasFocus);
    menuOpenWebsiteAlternate->setEnabled(article && !sidebarHasFocus);
    QMenu *enclosures = nullptr;
    // hasEnclosures only gates the build; loadEnclMenu can still return null when it finds no
    // entries.
    if (article && article->hasEnclosures()) {
        // No article goes with the items: they load from the selection.
        enclosures = loadEnclMenu(article, m_menus.articleMenu(), [this](int tag) {
            const ArticlePtr selected
                = m_hooks.selectedArticle ? m_hooks.selectedArticle() : nullptr;
            if (selected && m_hooks.loadEnclosure)
                m_hooks.loadEnclosure(selected, tag);
        });
    }
    // Called even when no submenu was built, so the previous submenu is released and the item is
    // disabled.
    setSubmenu(enclMenuItem, enclosures);
}

void ArticleMenuItems::updateTableMenu()
{
    const ArticlePtr clicked = m_menus.clickedArticle();
    openArticleWebsiteMenu->setEnabled(clicked != nullptr);
    QMenu *enclosures = nullptr;
    if (clicked && clicked->hasEnclosures()) {
        // The clicked article is captured, so the submenu loads from the right-clicked row even if
        // the selection changes meanwhile.
        enclosures = loadEnclMenu(clicked, m_menus.articlesTableMenu(), [this, clicked](int tag) {
            if (m_hooks.loadEnclosure)
                m_hooks.loadEnclosure(clicked, tag);
        });
    }
    setSubmenu(articlesTableEncl, enclosures);
}

void ArticleMenuItems::menuOpenWebsiteAction(int tag)
{
    // The selection is read again when the item fires, not taken from the last menu update.
    const ArticlePtr article = m_hooks.selectedArticle ? m_hooks.selectedArticle() : nullptr;
    if (!article)
        return;
    const QUrl url(article->linkurl());
    const WebsiteOpening opening = websiteOpening(tag, openUrlsInTabs());
    // Marking comes before the open, so the article is marked even when TabUnlessOpen then stops
    // on an existing tab.
    if (opening.markClicked && m_hooks.markItemAsClicked)
        m_hooks.markItemAsClicked(article);
    switch (opening.target) {
    case WebsiteTarget::TabUnlessOpen:
        // An open tab that already shows this URL ends the action without opening another tab.
        if (m_hooks.tabAlreadyWithURL && m_hooks.tabAlreadyWithURL(url))
            return;
        if (m_hooks.openUrlInTab)
            m_hooks.openUrlInTab(url, article);
        return;
    case WebsiteTarget::NewTab:
        if (m_hooks.openUrlInNewTab)
            m_hooks.openUrlInNewTab(url, article);
        return;
    case WebsiteTarget::Browser:
        if (m_hooks.openURLInDefaultBrowser)
            m_hooks.openURLInDefaultBrowser(url);
        return;
    }
}

// The context-menu item has no tag. It always marks the article and opens it in a tab through
// openUrlInTab.
void ArticleMenuItems::articlesTableMenuOpenWebsiteAction(const ArticlePtr &clicked)
{
    if (!clicked)
        return;
    if (m_hooks.markItemAsClicked)
        m_hooks.markItemAsClicked(clicked);
    if (m_hooks.openUrlInTab)
        m_hooks.openUrlInTab(QUrl(clicked->linkurl()), clicked);
}

} // namespace tavik
