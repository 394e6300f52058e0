#pragma once

#include "data/records/Article.h"

#include <QObject>
#include <QPointer>
#include <functional>

class QAction;
class QMenu;
class QWidget;

namespace tavik {

// The tray menu's article items: unread, starred, the article's website and
// its tags, each acting on the list's selected article. They belong to the
// window, so the command rules that follow the selection and the tabs reach
// them by name like the menu bar's items; the tray menu shows them.
class StatusBarMenuItems : public QObject
{
    Q_OBJECT

public:
    struct Hooks
    {
        // The first selected article of the list; null when none.
        std::function<ArticlePtr()> selectedArticle;
        // Re-applies the command rules for the selection as it is now; only
        // while the Articles tab is in front, a web tab's states stay.
        std::function<void()> refreshArticleCommands;
        std::function<bool()> sidebarHasFocus;
        std::function<void(const ArticlePtr &)> toggleUnread;
        std::function<void(const ArticlePtr &)> toggleFavor;
        // Opens the selected article's website where the preferences say.
        std::function<void()> openWebsite;
        std::function<void(const ArticlePtr &)> editTags;
    };

    StatusBarMenuItems(QWidget *window, Hooks hooks, QObject *parent = nullptr);

    // The items in menu order, a separator after them.
    QList<QAction *> items() const;
    // Keeps the items up to date each time `menu` is about to show.
    void watch(QMenu *menu);
    void updateStatusBarMenu();

    QAction *menuUnreadStatus = nullptr;
    QAction *menuFavorStatus = nullptr;
    QAction *menuOpenWebsiteStatus = nullptr;
    QAction *menuEditTagsStatus = nullptr;

private:
    ArticlePtr selected() const;
    void updateWebsiteTitle();

    Hooks m_hooks;
    QAction *m_separator = nullptr;
};

} // namespace tavik
