#pragma once

#include "data/records/Article.h"

#include <QList>
#include <QObject>
#include <functional>

class QAction;
class QMainWindow;
class QToolBar;

namespace tavik {

// The toolbar's article items: the unread, star, share and like toggles,
// comment, the notes, marking the feed read and the next unread article.
// Each is a window-owned action named as the window's command rules know it,
// so the rules enable them with the rest of the article commands.
class ArticleToolbarItems : public QObject
{
    Q_OBJECT

public:
    struct Hooks
    {
        // The article the toggles act on: the list's selection, or the
        // article a web tab shows; null when none.
        std::function<ArticlePtr()> currentArticle;
        // The first selected article of the list; null when none.
        std::function<ArticlePtr()> selectedArticle;
        std::function<void(const ArticlePtr &)> toggleUnread;
        std::function<void(const ArticlePtr &)> toggleFavor;
        std::function<void(const ArticlePtr &)> toggleShare;
        std::function<void(const ArticlePtr &)> toggleLike;
        std::function<void(const ArticlePtr &)> addComment;
        std::function<void()> addNote;
        std::function<void(const ArticlePtr &)> removeNote;
        // Marks the sidebar's selected stream read (after asking).
        std::function<void()> markFeedRead;
        std::function<void()> jumpToNextUnread;
    };

    // Puts the items at the front of `toolbar`, ahead of what it holds.
    ArticleToolbarItems(QMainWindow *window, QToolBar *toolbar, Hooks hooks,
                        QObject *parent = nullptr);

    // A new sidebar row holds no note of the user's until an article of the
    // notes row is selected.
    void sidebarSelectionChanged();

    QAction *unreadItem = nullptr;
    QAction *favorItem = nullptr;
    QAction *shareItem = nullptr;
    QAction *likeItem = nullptr;
    QAction *commentItem = nullptr;
    QAction *addNoteItem = nullptr;
    QAction *removeNoteButton = nullptr;
    QAction *markFolderReadItem = nullptr;
    QAction *nextUnreadItem = nullptr;

    QList<QAction *> items() const;

private:
    QAction *makeItem(QMainWindow *window, const char *name, const QString &text,
                      const QString &toolTip, const QIcon &icon);
    void onArticle(QAction *item, const std::function<ArticlePtr()> &article,
                   const std::function<void(const ArticlePtr &)> &run);

    Hooks m_hooks;
};

} // namespace tavik
