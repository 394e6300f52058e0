/*
 * Builds the window's article toolbar actions, wires each click to a hook, and puts them at the
 * front of the toolbar. Icons come from the desktop theme, with the program's own images as the
 * fallback. The toggle, comment and note-removal clicks first ask a hook for an article and do
 * nothing without one; the other three call their hook directly. Add Note and Next Unread start
 * enabled, and the rest start disabled until other code enables them.
 */
#include "app/articles/ArticleToolbarItems.h"

#include "reading/ui/ReadingImages.h"

#include <QAction>
#include <QIcon>
#include <QMainWindow>
#include <QToolBar>

namespace tavik {

namespace {

// The desktop theme's icon where it has one, else the program's own image
// (none: the item shows its text).
QIcon themed(const char *themeName, const char *ownImage = nullptr)
{
    const QIcon own = ownImage ? ReadingImages::icon(QLatin1String(ownImage)) : QIcon();
    return QIcon::fromTheme(QLatin1String(themeName), own);
}

} // namespace

ArticleToolbarItems::ArticleToolbarItems(QMainWindow *window, QToolBar *toolbar, Hooks hooks,
                                         QObject *parent)
    : QObject(parent)
    , m_hooks(std::move(hooks))
{
    // The object names passed here are the keys the window's command rules use to find each item,
    // so they must not change unless those rules change with them.
    unreadItem = makeItem(window, "unreadItem", tr("Unread"), tr("Toggle unread state"),
                          themed("mail-mark-unread", "23unread"));
    favorItem = makeItem(window, "favorItem", tr("Star"), tr("Toggle starred state"),
                         themed("starred", "starred"));
    shareItem = makeItem(window, "shareItem", tr("Share"), tr("Toggle shared state"),
                         themed("emblem-shared", "broadcast"));
    likeItem = makeItem(window, "likeItem", tr("Like"), tr("Toggle liked state"),
                        themed("emblem-favorite", "like"));
    commentItem = makeItem(window, "commentItem", tr("Comment"), tr("Add a comment"),
                           themed("mail-reply-sender"));
    addNoteItem = makeItem(window, "addNoteItem", tr("Add Note"), tr("Add a Google Reader note"),
                           themed("document-new"));
    removeNoteButton = makeItem(window, "removeNoteButton", tr("Remove Note"),
                                tr("Remove selected note"), themed("edit-delete"));
    markFolderReadItem
        = makeItem(window, "markFolderReadItem", tr("Mark Read"),
                   tr("Mark all items of this feed as read"), themed("mail-mark-read"));
    nextUnreadItem = makeItem(window, "nextUnreadItem", tr("Next Unread"),
                              tr("Jump to next unread item"), themed("go-down"));

    // Nothing is selected yet: the rules and the sidebar switch these on.
    for (QAction *item : { unreadItem, favorItem, shareItem, likeItem, commentItem,
                           removeNoteButton, markFolderReadItem })
        item->setEnabled(false);

    // The four toggles act on currentArticle, which can be a web tab's article; comment and note
    // removal use only the list's first selected article.
    onArticle(unreadItem, m_hooks.currentArticle, m_hooks.toggleUnread);
    onArticle(favorItem, m_hooks.currentArticle, m_hooks.toggleFavor);
    onArticle(shareItem, m_hooks.currentArticle, m_hooks.toggleShare);
    onArticle(likeItem, m_hooks.currentArticle, m_hooks.toggleLike);
    onArticle(commentItem, m_hooks.selectedArticle, m_hooks.addComment);
    onArticle(removeNoteButton, m_hooks.selectedArticle, m_hooks.removeNote);
    // If a hook is unset, clicking the item does nothing.
    connect(addNoteItem, &QAction::triggered, this, [this] {
        if (m_hooks.addNote)
            m_hooks.addNote();
    });
    connect(markFolderReadItem, &QAction::triggered, this, [this] {
        if (m_hooks.markFeedRead)
            m_hooks.markFeedRead();
    });
    connect(nextUnreadItem, &QAction::triggered, this, [this] {
        if (m_hooks.jumpToNextUnread)
            m_hooks.jumpToNextUnread();
    });

    // front is the toolbar's old first action: the items and then a separator go before it, so the
    // separator sits between the new items and the old ones. On an empty toolbar front is null, so
    // both are appended.
    if (toolbar) {
        const QList<QAction *> existing = toolbar->actions();
        QAction *front = existing.isEmpty() ? nullptr : existing.first();
        toolbar->insertActions(front, items());
        toolbar->insertSeparator(front);
    }
}

QAction *ArticleToolbarItems::makeItem(QMainWindow *window, const char *name, const QString &text,
                                       const QString &toolTip, const QIcon &icon)
{
    // The window owns the item: the command rules look for it there.
    auto *item = new QAction(icon, text, window);
    item->setObjectName(QLatin1String(name));
    item->setToolTip(toolTip);
    return item;
}

void ArticleToolbarItems::onArticle(QAction *item, const std::function<ArticlePtr()> &article,
                                    const std::function<void(const ArticlePtr &)> &run)
{
    // The hook functions are captured by copy, so each click calls the versions held when the item
    // was wired; a null article or an unset hook skips the call.
    connect(item, &QAction::triggered, this, [article, run] {
        // Without an article the items do nothing.
        const ArticlePtr chosen = article ? article() : nullptr;
        if (chosen && run)
            run(chosen);
    });
}

// This only disables the item; enabling it again is left to other code.
void ArticleToolbarItems::sidebarSelectionChanged()
{
    removeNoteButton->setEnabled(false);
}

// The order is the same as on the toolbar, because the constructor inserts this list as it stands.
QList<QAction *> ArticleToolbarItems::items() const
{
    return { unreadItem,  favorItem,        shareItem,          likeItem,      commentItem,
             addNoteItem, removeNoteButton, markFolderReadItem, nextUnreadItem };
}

} // namespace tavik
