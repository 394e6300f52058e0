#pragma once

#include "app/core/ArticleActionRules.h"
#include "data/records/Article.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QMainWindow;
class QMenu;
class QTabWidget;
class QWebEngineView;

namespace tavik {

class GoogleConnector;
class MainWindowController;
class SendToController;
class SharingActions;
class SharingHostAdapter;
class SharingSheetsWidget;
class TweetController;

// The sharing part of the main window: sheets, controllers and actions, the
// toolbar items, the "Share" menu and the list's context items, and the
// preview's finished loads offered to the tweet authorisation. The window's
// enable rules switch the toolbar and main menu items by name; the context
// items follow the clicked row.
class WindowSharing : public QObject
{
public:
    struct Parts
    {
        QMainWindow *window = nullptr;
        QWebEngineView *preview = nullptr;
        GoogleConnector *connector = nullptr;
        // The Articles tab and the web tabs; a change of tab re-applies the
        // sharing items' rules.
        QTabWidget *tabview = nullptr;
        // The article list's context menu, and the article of the row it was
        // opened for (null outside the rows).
        QMenu *articlesTableMenu = nullptr;
        std::function<ArticlePtr()> clickedArticle = {};
    };

    WindowSharing(Parts parts, std::unique_ptr<SharingHostAdapter> host);
    // Over the window's list, preview and link openers.
    static std::unique_ptr<WindowSharing> forWindow(MainWindowController &controller);
    ~WindowSharing() override;

    // What the enable rules need to know of the shown tab.
    void describeTab(ArticleActionRules::Facts &facts) const;

    SharingActions &actions();
    SendToController &sendTo() { return *m_sendTo; }
    TweetController &tweet() { return *m_tweet; }

private:
    void placeActions(QMainWindow *window);
    void placeContextItems(QMenu *tableMenu, std::function<ArticlePtr()> clickedArticle);
    // The toolbar and main menu items after a change of tab.
    void tabChanged();

    std::unique_ptr<SharingHostAdapter> m_host;
    std::unique_ptr<SharingSheetsWidget> m_sheets;
    std::unique_ptr<SendToController> m_sendTo;
    std::unique_ptr<TweetController> m_tweet;
    // The window's child when there is a window: it may go first.
    QPointer<SharingActions> m_actions;
};

} // namespace tavik
