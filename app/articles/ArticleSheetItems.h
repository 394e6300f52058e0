#pragma once

#include "data/records/Article.h"

#include <QObject>
#include <functional>

class QAction;
class QLineEdit;
class QWidget;

namespace tavik {

class ArticleStateMenus;

// The Article menu's comment and tag items and the list's context-menu tag
// item: they pick the article, prepare its labels and open the sheets the
// shell builds.
class ArticleSheetItems : public QObject
{
    Q_OBJECT

public:
    struct Hooks
    {
        // The first selected article of the list; null when none.
        std::function<ArticlePtr()> selectedArticle;
        std::function<void(const ArticlePtr &)> openCommentSheet;
        // Opens the tag sheet and answers it (null when none opened).
        std::function<QWidget *(const ArticlePtr &)> openEditTagsSheet;
        // The account's label ids, for completing names.
        std::function<QStringList()> allLabels;
    };

    ArticleSheetItems(ArticleStateMenus &menus, Hooks hooks, QObject *parent = nullptr);

    void mainMenuAddCommentAction();
    void mainMenuEditTagsAction();
    void articlesTableMenuEditTagsAction();
    // The tag sheet for `article`: its labels become its subscription's
    // folders and its own labels, the sheet's field lists them and completes
    // the name being typed.
    void editTags(const ArticlePtr &article);

    // Completes the name after the field's last "," or ";" from the labels.
    static void attachLabelCompletion(QLineEdit *field, std::function<QStringList()> allLabels);

    QAction *menuAddComment = nullptr;
    QAction *menuEditTags = nullptr;
    // Context menu.
    QAction *editTagsMenu = nullptr;

private:
    ArticlePtr selected() const;

    ArticleStateMenus &m_menus;
    Hooks m_hooks;
};

} // namespace tavik
