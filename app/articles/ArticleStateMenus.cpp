/*
 * Builds the Edit, Article and articles-list context menus and keeps their read, star, like and
 * share items in step with an article. Article-menu items act on currentArticle, which prefers the
 * article of a front web tab over the list selection. Context-menu items act on m_clicked, which
 * popUpTableMenu sets through updateTableMenu before showing the menu. articleStateItems turns an
 * article into enabled and checked flags, and apply writes those flags onto one set of items. The
 * menus start without a parent, can be reparented with setMenuOwner, and trackOpen counts how many
 * are open.
 */
#include "app/articles/ArticleStateMenus.h"

#include "app/articles/ArticleActionStates.h"
#include "reading/ArticleStateActions.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QUndoStack>

namespace tavik {

namespace {

// Translates in the "ArticleStateMenus" context, so these free functions share the class's
// translations.
QString tr(const char *text)
{
    return QCoreApplication::translate("ArticleStateMenus", text);
}

QAction *checkable(QMenu *menu, const char *title, const char *name)
{
    QAction *action = menu->addAction(tr(title));
    action->setCheckable(true);
    action->setObjectName(QLatin1String(name));
    return action;
}

} // namespace

ArticleStateItems articleStateItems(const Article *article)
{
    // A null article yields a default-constructed ArticleStateItems.
    if (!article)
        return {};
    // The values fill ArticleStateItems' fields in declaration order, so reordering either side
    // changes which flag gets which value.
    return { true,
             article->fresh(),
             article->unread(),
             article->favored(),
             article->like(),
             article->shared() };
}

ArticleStateMenus::ArticleStateMenus(ArticleStateActions &actions, QUndoStack *undoStack,
                                     Hooks hooks, QObject *parent)
    : QObject(parent)
    , m_actions(actions)
    , m_hooks(std::move(hooks))
{
    // Created without a parent; the destructor or a later owner frees it.
    m_editMenu = new QMenu(tr("Edit"));
    // Undo and Redo are only added when a stack is given; otherwise the Edit menu stays empty.
    if (undoStack) {
        QAction *undo = undoStack->createUndoAction(m_editMenu, tr("Undo"));
        undo->setShortcut(QKeySequence::Undo);
        QAction *redo = undoStack->createRedoAction(m_editMenu, tr("Redo"));
        redo->setShortcut(QKeySequence::Redo);
        m_editMenu->addAction(undo);
        m_editMenu->addAction(redo);
    }

    m_articleMenu = new QMenu(tr("Article"));
    m_articleMenu->setObjectName(QStringLiteral("articleMenu"));
    menuUnread = checkable(m_articleMenu, "Unread", "menuUnread");
    menuUnread->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_U));
    menuFavor = checkable(m_articleMenu, "Starred", "menuFavor");
    menuFavor->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    menuLike = checkable(m_articleMenu, "Liked", "menuLike");
    menuShare = checkable(m_articleMenu, "Shared", "menuShare");
    menuShareWithNote = checkable(m_articleMenu, "Share with Note...", "menuShareWithNote");
    // The lambda picks the article when an item fires, not when the menu was built.
    const auto selected = [this] { return currentArticle(); };
    connect(menuUnread, &QAction::triggered, this,
            [this, selected] { m_actions.mainMenuArticlesUnreadAction(selected()); });
    connect(menuFavor, &QAction::triggered, this,
            [this, selected] { m_actions.toggleFavor(selected()); });
    connect(menuLike, &QAction::triggered, this,
            [this, selected] { m_actions.toggleLike(selected()); });
    connect(menuShare, &QAction::triggered, this,
            [this, selected] { m_actions.toggleShare(selected()); });
    connect(menuShareWithNote, &QAction::triggered, this, [this, selected] {
        if (m_hooks.shareWithNote)
            m_hooks.shareWithNote(selected());
    });
    connect(m_articleMenu, &QMenu::aboutToShow, this, &ArticleStateMenus::updateArticleMenu);

    m_tableMenu = new QMenu(tr("Article"));
    m_tableMenu->setObjectName(QStringLiteral("articlesTableMenu"));
    // Not checkable, so apply leaves its check state alone.
    markAsUnreadMenu = m_tableMenu->addAction(tr("Mark as Unread"));
    markAsUnreadMenu->setObjectName(QStringLiteral("markAsUnreadMenu"));
    addStarMenu = checkable(m_tableMenu, "Starred", "addStarMenu");
    likeMenu = checkable(m_tableMenu, "Liked", "likeMenu");
    shareMenu = checkable(m_tableMenu, "Shared", "shareMenu");
    shareWithNoteMenu = checkable(m_tableMenu, "Share with Note...", "shareWithNoteMenu");
    // m_clicked is the article given to the last updateTableMenu call.
    connect(markAsUnreadMenu, &QAction::triggered, this,
            [this] { m_actions.articlesTableMenuUnreadAction(m_clicked); });
    connect(addStarMenu, &QAction::triggered, this, [this] { m_actions.toggleFavor(m_clicked); });
    connect(likeMenu, &QAction::triggered, this, [this] { m_actions.toggleLike(m_clicked); });
    connect(shareMenu, &QAction::triggered, this, [this] { m_actions.toggleShare(m_clicked); });
    connect(shareWithNoteMenu, &QAction::triggered, this, [this] {
        if (m_hooks.shareWithNote)
            m_hooks.shareWithNote(m_clicked);
    });

    for (QMenu *menu : { m_editMenu, m_articleMenu, m_tableMenu })
        trackOpen(menu);
}

ArticleStateMenus::~ArticleStateMenus()
{
    // The menus may be in a menu bar that outlives this object; they go with
    // it. Owned by a window that went first, they are gone already.
    delete m_editMenu;
    delete m_articleMenu;
    delete m_tableMenu;
}

void ArticleStateMenus::setMenuOwner(QWidget *window)
{
    m_owner = window;
    // data() unwraps the QPointers. Menus that are already gone are skipped.
    for (QMenu *menu : { m_editMenu.data(), m_articleMenu.data(), m_tableMenu.data() }) {
        if (menu)
            menu->setParent(window, menu->windowFlags());
    }
}

void ArticleStateMenus::trackOpen(QMenu *menu)
{
    connect(menu, &QMenu::aboutToShow, this, [this] { ++m_openMenus; });
    // Clamped at zero, so a hide without a matching show cannot make the count negative.
    connect(menu, &QMenu::aboutToHide, this,
            [this] { m_openMenus = std::max(0, m_openMenus - 1); });
}

void ArticleStateMenus::apply(const ArticleStateItems &items, QAction *unread, QAction *favor,
                              QAction *like, QAction *share, QAction *shareWithNote)
{
    unread->setEnabled(items.unreadEnabled);
    // Check state is set only on a checkable unread item.
    if (unread->isCheckable())
        unread->setChecked(items.unreadChecked);
    // The star, like and share items follow the general enabled flag, while unread has its own
    // flag.
    favor->setEnabled(items.enabled);
    favor->setChecked(items.favorChecked);
    like->setEnabled(items.enabled);
    like->setChecked(items.likeChecked);
    share->setEnabled(items.enabled);
    share->setChecked(items.shareChecked);
    shareWithNote->setEnabled(items.enabled);
    shareWithNote->setChecked(items.shareChecked);
}

ArticlePtr ArticleStateMenus::currentArticle() const
{
    // An empty optional means no web tab is in front, so the list selection is used.
    if (m_hooks.webTabArticle) {
        if (const std::optional<ArticlePtr> tabArticle = m_hooks.webTabArticle())
            return *tabArticle;
    }
    return m_hooks.selectedArticle ? m_hooks.selectedArticle() : nullptr;
}

void ArticleStateMenus::updateArticleMenu()
{
    if (m_hooks.webTabArticle) {
        if (const std::optional<ArticlePtr> tabArticle = m_hooks.webTabArticle()) {
            // Items are looked up by name under the owner window when one is set, otherwise under
            // this menu.
            QObject *root = m_owner ? static_cast<QObject *>(m_owner) : m_articleMenu.data();
            ArticleActionStates::applyMenusWithWebTab(root, *tabArticle);
            // Returns early, so apply does not run while a web tab's article is in front.
            return;
        }
    }
    const ArticlePtr article = m_hooks.selectedArticle ? m_hooks.selectedArticle() : nullptr;
    apply(articleStateItems(article.get()), menuUnread, menuFavor, menuLike, menuShare,
          menuShareWithNote);
}

void ArticleStateMenus::updateTableMenu(const ArticlePtr &clicked)
{
    // Stored so that the context-menu items fire on this article.
    m_clicked = clicked;
    const ArticleStateItems items = articleStateItems(clicked.get());
    apply(items, markAsUnreadMenu, addStarMenu, likeMenu, shareMenu, shareWithNoteMenu);
    // With no clicked article the context items are disabled, and the other items set by name
    // below keep their state.
    if (!clicked)
        return;
    // Items with these names under the owner are given the clicked article's unread enabled flag.
    ArticleActionStates::setEnabled(m_owner,
                                    { QStringLiteral("menuUnread"),
                                      QStringLiteral("menuUnreadStatus"),
                                      QStringLiteral("unreadItem") },
                                    items.unreadEnabled);
    // The comment items are enabled only for an article that is shared.
    ArticleActionStates::setEnabled(
        m_owner, { QStringLiteral("menuAddComment"), QStringLiteral("commentItem") },
        clicked->shared());
}

void ArticleStateMenus::popUpTableMenu(const ArticlePtr &clicked, const QPoint &globalPos)
{
    // The items are updated before popup, so the menu opens showing the clicked article's state.
    updateTableMenu(clicked);
    m_tableMenu->popup(globalPos);
}

} // namespace tavik
