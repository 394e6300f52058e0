/*
 * Adds the comment and tag items to the Article menu and a tag item to the list's context menu,
 * placing each right after the matching share-with-note item. The main-menu items act on the
 * selected article and the context item acts on the clicked one. Both tag paths go through
 * editTags, which reloads the article's labels, asks the shell to open the tag sheet, and then
 * fills the sheet's text field and wires name completion to it. Only the context item's enabled
 * state is refreshed here; ArticleStateMenus enables menuAddComment by object name.
 */
#include "app/articles/ArticleSheetItems.h"

#include "app/articles/ArticleStateMenus.h"
#include "reading/ArticleSheets.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCompleter>
#include <QLineEdit>
#include <QMenu>
#include <QStringListModel>

namespace tavik {

namespace {

// Inserts `item` right after `after` in `menu` (at the end when it is not there).
void insertAfter(QMenu *menu, QAction *after, QAction *item)
{
    const QList<QAction *> items = menu->actions();
    const qsizetype at = items.indexOf(after);
    // With items [A, B, C], after = B inserts before C. after = C (the last item) gives at + 1 ==
    // size, and after missing gives -1; both pass null and append.
    menu->insertAction(at >= 0 && at + 1 < items.size() ? items[at + 1] : nullptr, item);
}

QAction *namedItem(QMenu *menu, const QString &title, const char *name)
{
    // The menu owns the item but does not list it yet; insertAfter places it.
    auto *item = new QAction(title, menu);
    item->setObjectName(QLatin1String(name));
    return item;
}

} // namespace

ArticleSheetItems::ArticleSheetItems(ArticleStateMenus &menus, Hooks hooks, QObject *parent)
    : QObject(parent)
    , m_menus(menus)
    , m_hooks(std::move(hooks))
{
    QMenu *articleMenu = menus.articleMenu();
    menuAddComment = namedItem(articleMenu, tr("Add Comment..."), "menuAddComment");
    menuEditTags = namedItem(articleMenu, tr("Edit Tags..."), "menuEditTags");
    // Off until the rules have seen a selection.
    menuAddComment->setEnabled(false);
    menuEditTags->setEnabled(false);
    // menuAddComment goes in first so that menuEditTags can be placed right after it.
    insertAfter(articleMenu, menus.menuShareWithNote, menuAddComment);
    insertAfter(articleMenu, menuAddComment, menuEditTags);
    connect(menuAddComment, &QAction::triggered, this,
            &ArticleSheetItems::mainMenuAddCommentAction);
    connect(menuEditTags, &QAction::triggered, this, &ArticleSheetItems::mainMenuEditTagsAction);

    QMenu *tableMenu = menus.articlesTableMenu();
    editTagsMenu = namedItem(tableMenu, tr("Edit Tags..."), "editTagsMenu");
    insertAfter(tableMenu, menus.shareWithNoteMenu, editTagsMenu);
    connect(editTagsMenu, &QAction::triggered, this,
            &ArticleSheetItems::articlesTableMenuEditTagsAction);
    connect(tableMenu, &QMenu::aboutToShow, this,
            [this] { editTagsMenu->setEnabled(m_menus.clickedArticle() != nullptr); });
}

ArticlePtr ArticleSheetItems::selected() const
{
    return m_hooks.selectedArticle ? m_hooks.selectedArticle() : nullptr;
}

void ArticleSheetItems::mainMenuAddCommentAction()
{
    const ArticlePtr article = selected();
    if (article && m_hooks.openCommentSheet)
        m_hooks.openCommentSheet(article);
}

void ArticleSheetItems::mainMenuEditTagsAction()
{
    editTags(selected());
}

void ArticleSheetItems::articlesTableMenuEditTagsAction()
{
    editTags(m_menus.clickedArticle());
}

void ArticleSheetItems::editTags(const ArticlePtr &article)
{
    // Without an article or a sheet hook, nothing is fetched and the article's labels stay as they
    // were.
    if (!article || !m_hooks.openEditTagsSheet)
        return;
    // The sheet's save compares the edited names with these.
    const QStringList labels
        = ArticleSheets::getAllTagsForPost(article->postID(), article->sourceID());
    // The article's label list is replaced by the fetched one before the sheet opens.
    article->labels()->assign(labels);
    QWidget *sheet = m_hooks.openEditTagsSheet(article);
    if (!sheet)
        return;
    // The field is found by the object name the sheet gives its line edit. If it is absent, the
    // sheet keeps its own text and gets no completion.
    if (auto *field = sheet->findChild<QLineEdit *>(QStringLiteral("editTagsPanelText"))) {
        field->setText(ArticleSheets::tagTokens(labels));
        attachLabelCompletion(field, m_hooks.allLabels);
    }
}

void ArticleSheetItems::attachLabelCompletion(QLineEdit *field,
                                              std::function<QStringList()> allLabels)
{
    // The model and the completer are children of the field and are freed with it.
    auto *model = new QStringListModel(field);
    auto *completer = new QCompleter(model, field);
    // The list is filtered here, by the typed name alone.
    completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    field->setCompleter(completer);
    QObject::connect(
        field, &QLineEdit::textEdited, completer,
        [field, model, completer, allLabels](const QString &text) {
            // For "news, tech; sp", the last ',' is at 4 and the last ';' is at 10, so cut is 10,
            // head is "news, tech;" and typed is "sp". With no separator, cut is -1, head is empty
            // and the whole trimmed text is typed.
            const qsizetype cut
                = std::max(text.lastIndexOf(QLatin1Char(',')), text.lastIndexOf(QLatin1Char(';')));
            const QString head = text.left(cut + 1);
            const QString typed = text.mid(cut + 1).trimmed();
            QStringList entries;
            if (!typed.isEmpty() && allLabels) {
                for (const QString &name : ArticleSheets::labelCompletions(allLabels(), typed))
                    entries.append(head + name);
            }
            model->setStringList(entries);
            // The prefix is the whole text because every entry starts with the same head.
            completer->setCompletionPrefix(text);
            // An empty list hides the popup. The popup is only shown while the field has focus.
            if (entries.isEmpty())
                completer->popup()->hide();
            else if (field->hasFocus())
                completer->complete();
        });
}

} // namespace tavik
