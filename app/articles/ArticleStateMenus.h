#pragma once

#include "data/records/Article.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

class QAction;
class QMenu;
class QUndoStack;
class QWidget;

namespace tavik {

class ArticleStateActions;

// Which of the state items an article allows and which it checks; the same
// rule for the Article menu and the list's context menu.
struct ArticleStateItems
{
    bool enabled = false; // star, like, share
    bool unreadEnabled = false; // only a fresh article can turn unread again
    bool unreadChecked = false;
    bool favorChecked = false;
    bool likeChecked = false;
    bool shareChecked = false;
    bool operator==(const ArticleStateItems &) const = default;
};
ArticleStateItems articleStateItems(const Article *article);

// The Article menu of the menu bar, the list's context menu and the Edit
// menu's undo items. Each menu re-reads the article it acts on when it is
// about to show; `menuIsOpen` is set while any of them is open.
class ArticleStateMenus : public QObject
{
    Q_OBJECT

public:
    struct Hooks
    {
        // The article of the Articles tab's first selected row; null when none.
        std::function<ArticlePtr()> selectedArticle;
        // Shares with a note (or unshares a shared article).
        std::function<void(const ArticlePtr &)> shareWithNote;
        // With a web tab in front: the article its model holds (null: none).
        // Without one, or with the Articles tab in front: no value.
        std::function<std::optional<ArticlePtr>()> webTabArticle;
    };

    ArticleStateMenus(ArticleStateActions &actions, QUndoStack *undoStack, Hooks hooks,
                      QObject *parent = nullptr);
    ~ArticleStateMenus() override;

    QMenu *editMenu() const { return m_editMenu; }
    QMenu *articleMenu() const { return m_articleMenu; }
    QMenu *articlesTableMenu() const { return m_tableMenu; }
    bool menuIsOpen() const { return m_openMenus > 0; }
    // The article the context menu was last opened for.
    ArticlePtr clickedArticle() const { return m_clicked; }

    // Hangs the menus under the window, where the window's command rules
    // find their items by name; they then go with the window.
    void setMenuOwner(QWidget *window);

    // The context menu for the article of the clicked row (null outside the
    // rows), at a global position.
    void popUpTableMenu(const ArticlePtr &clicked, const QPoint &globalPos);
    // Re-checks the context menu for `clicked`; what popUpTableMenu does
    // before showing it. A clicked row also sets, for its article, whether
    // the window's other unread and comment commands are on.
    void updateTableMenu(const ArticlePtr &clicked);
    void updateArticleMenu();
    // The article the Article menu acts on: the web tab's in front of one,
    // else the list's first selected row.
    ArticlePtr currentArticle() const;

    // Article menu.
    QAction *menuUnread = nullptr;
    QAction *menuFavor = nullptr;
    QAction *menuLike = nullptr;
    QAction *menuShare = nullptr;
    QAction *menuShareWithNote = nullptr;
    // Context menu.
    QAction *markAsUnreadMenu = nullptr;
    QAction *addStarMenu = nullptr;
    QAction *likeMenu = nullptr;
    QAction *shareMenu = nullptr;
    QAction *shareWithNoteMenu = nullptr;

private:
    void trackOpen(QMenu *menu);
    static void apply(const ArticleStateItems &items, QAction *unread, QAction *favor,
                      QAction *like, QAction *share, QAction *shareWithNote);

    ArticleStateActions &m_actions;
    Hooks m_hooks;
    QPointer<QMenu> m_editMenu;
    QPointer<QMenu> m_articleMenu;
    QPointer<QMenu> m_tableMenu;
    QPointer<QWidget> m_owner;
    ArticlePtr m_clicked;
    int m_openMenus = 0;
};

} // namespace tavik
