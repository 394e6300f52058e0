#pragma once

#include "data/records/Article.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <functional>

class QAction;
class QMenu;
class QWidget;

namespace tavik {

class ArticleStateMenus;

// The Article menu's and the list's context menu's items that open the
// article's website, load its enclosures and move to the next article. They
// join the state items of ArticleStateMenus and re-read the article when
// their menu is about to show.
class ArticleMenuItems : public QObject
{
    Q_OBJECT

public:
    struct Hooks
    {
        // The first selected article of the list; null when none.
        std::function<ArticlePtr()> selectedArticle;
        // Whether the Articles tab (not a web tab) is in front.
        std::function<bool()> articlesTabSelected;
        std::function<bool()> sidebarHasFocus;
        // The enclosure at a position of the article's enclosures.
        std::function<void(const ArticlePtr &article, int tag)> loadEnclosure;
        // A web tab by the preferences (article pages pass the article).
        std::function<void(const QUrl &url, const ArticlePtr &article)> openUrlInTab;
        // A web tab whatever the preferences say.
        std::function<void(const QUrl &url, const ArticlePtr &article)> openUrlInNewTab;
        std::function<bool(const QUrl &url)> tabAlreadyWithURL;
        std::function<void(const QUrl &url)> openURLInDefaultBrowser;
        // Tells the service the article's link was followed (off the main thread).
        std::function<void(const ArticlePtr &article)> markItemAsClicked;
        std::function<void()> jumpToNextArticle;
        std::function<void()> jumpToNextUnreadArticle;
    };

    ArticleMenuItems(ArticleStateMenus &menus, Hooks hooks, QObject *parent = nullptr);

    // (menuOpenWebsite's title, menuOpenWebsiteAlternate's title): the
    // first item opens the link where "openurlsintabs" says.
    static std::pair<QString, QString> websiteItemTitles(bool openUrlsInTabs);

    // Where an article's link opens from the Article menu's items (tag 0:
    // where the preferences say, tag 1: the other place).
    enum class WebsiteTarget { TabUnlessOpen, NewTab, Browser };
    struct WebsiteOpening
    {
        WebsiteTarget target;
        bool markClicked;
        bool operator==(const WebsiteOpening &) const = default;
    };
    static WebsiteOpening websiteOpening(int tag, bool openUrlsInTabs);

    // The "LoadEncl" submenu for an article's enclosures: one item per
    // enclosure, in the order their positions count, titled by the name
    // shortened in the middle. Null without enclosures.
    static QMenu *loadEnclMenu(const ArticlePtr &article, QWidget *parent,
                               const std::function<void(int tag)> &loadEnclosure);

    void menuOpenWebsiteAction(int tag);
    void articlesTableMenuOpenWebsiteAction(const ArticlePtr &clicked);

    // Article menu.
    QAction *menuOpenWebsite = nullptr;
    QAction *menuOpenWebsiteAlternate = nullptr;
    QAction *enclMenuItem = nullptr;
    QAction *moveInArticleTableDown = nullptr;
    QAction *nextUnreadArticleItem = nullptr;
    // Context menu.
    QAction *openArticleWebsiteMenu = nullptr;
    QAction *articlesTableEncl = nullptr;

private:
    void updateArticleMenu();
    void updateTableMenu();
    static void setSubmenu(QAction *item, QMenu *submenu);

    ArticleStateMenus &m_menus;
    Hooks m_hooks;
};

} // namespace tavik
