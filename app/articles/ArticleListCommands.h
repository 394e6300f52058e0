#pragma once

#include "app/core/KeyMap.h"
#include "data/records/Article.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <memory>

class QMimeData;

namespace tavik {

class ArticleListController;
class ArticleListModel;
class ArticleStateActions;
class ArticlesTableView;
class GoogleConnector;
class LikersLookup;
class LikersView;
class Sidebar;
class SidebarDragDrop;
struct Liker;

// The article list's commands that reach past the list: clicks in its state
// columns, the likers of the article being read, the next-article commands
// and the articles dragged onto the sidebar's Starred, Liked and Shared rows.
// Main thread.
class ArticleListCommands : public QObject
{
    Q_OBJECT

public:
    struct Parts
    {
        ArticleListModel *list = nullptr;
        ArticleListController *controller = nullptr;
        ArticleStateActions *actions = nullptr;
        ArticlesTableView *table = nullptr;
        Sidebar *sidebar = nullptr;
        std::shared_ptr<GoogleConnector> connector;
        // Where the likers display goes (the bar above the article).
        QWidget *likersParent = nullptr;
        // How far the reading view is scrolled, in CSS pixels.
        std::function<KeyMap::Context()> previewState;
        std::function<void()> scrollPreviewPageDown;
        std::function<void(qsizetype row)> scrollRowToVisible;
        // A web tab or the desktop's browser, by the preferences.
        std::function<void(const QUrl &url)> openUrlInTab;
    };

    explicit ArticleListCommands(Parts parts, QObject *parent = nullptr);
    ~ArticleListCommands() override;

    LikersView *likersView() const;

    // A click on a row of the list (the column it hit, by identifier).
    void doTableClick(int row, const QString &columnIdentifier);
    // A new list is being loaded.
    void hideLikers();
    // Opens the chosen liker's shared-items page.
    void likersPopdownClick(const Liker &liker);
    static QUrl likerPageUrl(const QString &userId);

    void jumpToNextArticle();
    void jumpToNextUnreadArticle();
    void showNextUnreadArticle();

    // A drag of the list's rows: the first row's article in every type.
    QMimeData *dragDataForRows(const QList<int> &rows) const;
    // An article dropped on a sidebar row: Starred, Liked and Shared Items
    // mark it; false for any other row or unreadable data.
    bool articleDropped(const QString &targetKey, const QByteArray &archivedArticle);
    // Takes the sidebar's article drops; its other drops stay as they are.
    void acceptDropsOn(SidebarDragDrop &dragDrop);

private:
    void selectionChanged();
    bool previewHasMoreBelow() const;

    Parts m_parts;
    QPointer<LikersView> m_likersView;
    std::unique_ptr<LikersLookup> m_likers;
};

} // namespace tavik
