#pragma once

#include <QSet>
#include <QString>

namespace tavik {

// What the article list's controller needs of the window, the sidebar and
// the shared state. Called on the main thread only, except setCachingState
// and isUpdatingUnreadCount.
class ArticleListShellPort
{
public:
    virtual ~ArticleListShellPort() = default;

    // The stream id of the selected sidebar row; null before any selection.
    virtual QString currentFeed() const = 0;
    virtual void setCurrentFeed(const QString &streamId) = 0;
    // The user's tags (label stream ids that are tags).
    virtual QSet<QString> allTags() const = 0;
    // The selected sidebar node's key; null when no row is selected or the
    // node has none.
    virtual QString selectedNodeKey() const = 0;
    virtual bool isUpdatingUnreadCount() const = 0;
    // The status text of the progress line; any thread.
    virtual void setCachingState(const QString &text) = 0;

    // Brings the article list's tab to the front.
    virtual void selectArticlesTab() = 0;
    // Hides the "liked by" display under the article view.
    virtual void hideLikers() = 0;
    // Scrolls the list so that this arranged row shows.
    virtual void scrollRowToVisible(qsizetype row) = 0;

    virtual QString searchFieldText() const = 0;
    virtual void deselectAllSidebarRows() = 0;
    virtual bool canSelectSidebarItem(const QString &key) = 0;
    // Selecting a row runs its action (for "1.5": searchListOpen()).
    virtual void selectSidebarItem(const QString &key) = 0;
};

} // namespace tavik
