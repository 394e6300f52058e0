#pragma once

#include "data/records/SubscriptionObject.h"

#include <QObject>
#include <functional>

class QAction;
class QMenu;

namespace tavik {

class ArticleListModel;

// The Sort By, Layout and search-scope menus of the article list. Each one
// re-checks its items from the defaults and the list when it is about to
// show, never by its title.
class ListMenus : public QObject
{
    Q_OBJECT

public:
    struct Hooks
    {
        // Reads the shown list again from the store (the new order applies).
        std::function<void()> reloadList;
        // Re-arranges the window for the stored layout.
        std::function<void()> checkForLayout;
        // Sets the search field's placeholder from "searchIn".
        std::function<void()> setSearchfieldText;
        std::function<QStringList()> allLabels;
        std::function<QList<SubscriptionObjectPtr>()> allSubscriptions;
        // Shows and hides the columns and sets the row height after a
        // Columns click.
        std::function<void()> applyColumns;
        // The folders that hold designs, built-in ones first.
        std::function<QStringList()> templateFolders;
        // Shows the article again after "templateName" changed.
        std::function<void()> designChanged;
    };

    ListMenus(ArticleListModel &list, Hooks hooks, QObject *parent = nullptr);
    ~ListMenus() override;

    QMenu *sortMenu() const { return m_sortMenu; }
    QMenu *layoutMenu() const { return m_layoutMenu; }
    QMenu *searchScopeMenu() const { return m_searchMenu; }
    QMenu *columnsMenu() const { return m_columnsMenu; }
    QMenu *stylesMenu() const { return m_stylesMenu; }

    // The Sort By item or a header click with the sort key's tag (1 to 9).
    void sortMenuClicked(int tag);
    // After the list's sort changed: the defaults and a fresh read.
    void tableViewSortDescriptorsDidChange();
    // 1: the preview below the list, 2: three columns.
    void layoutMenuClicked(int tag);
    // 201 to 207, or any other tag with the stream id the item carries.
    void setSearchIn(int tag, const QString &streamId = QString());
    // A search-mode item (101: "searchModeL", 102: "searchModeR") with the
    // check it showed before the click. One of the two always stays on.
    void searchModeChanged(int tag, bool checked);
    // A Columns item (tags 1 to 9) with the check it showed before the click.
    void columnsMenuClicked(int tag, bool checked);
    // A Designs item: its "<name>.taviktmpl".
    void selectPreviewDesign(const QString &templateName);

    void updateSortMenu();
    void updateLayoutMenu();
    void updateSearchScopeMenu();
    void updateColumnsMenu();
    void updateStylesMenu();

private:
    ArticleListModel &m_list;
    Hooks m_hooks;
    QMenu *m_sortMenu = nullptr;
    QMenu *m_layoutMenu = nullptr;
    QMenu *m_searchMenu = nullptr;
    QMenu *m_columnsMenu = nullptr;
    QMenu *m_stylesMenu = nullptr;
    QAction *m_threecolMenuItem = nullptr;
    QAction *m_previewBelowMenuItem = nullptr;
    QAction *m_folderItem = nullptr; // tag 301
    QAction *m_subscriptionItem = nullptr; // tag 302
    QAction *m_searchModeL = nullptr; // tag 101
    QAction *m_searchModeR = nullptr; // tag 102
};

} // namespace tavik
