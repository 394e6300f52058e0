// The web tabs' commands, the article view's links and the feed's website.
#include "app/articles/ArticleActionStates.h"
#include "app/tabs/DefaultBrowser.h"
#include "app/articles/FeedWebsite.h"
#include "app/window/MainWindowController.h"
#include "app/articles/PreviewLinks.h"
#include "app/tabs/TabCommands.h"
#include "app/tabs/TabsAndDownloads.h"
#include "app/windowsharing/WindowSharing.h"
#include "data/reader/GoogleConnector.h"
#include "platform/MainThread.h"
#include "platform/ThreadRegistry.h"
#include "reading/ArticleListModel.h"
#include "reading/ArticleStateActions.h"
#include "reading/ui/PreviewWebview.h"
#include "reading/ui/tabs/WebTabs.h"
#include "sync/Sidebar.h"

#include <QPointer>

namespace tavik {

// Creates the default-browser lookup, then builds the preview's link handling and the tab
// commands. Both receive hooks that read the window's state each time they are called, not once
// here.
void MainWindowController::connectTabsAndLinks()
{
    WebTabs &tabs = m_tabsAndDownloads->webTabs();
    // The lookup runs once, before any hook can ask for the browser's name. m_defaultBrowser owns
    // the object, and the hooks below hold only its raw pointer.
    m_defaultBrowser = std::make_unique<DefaultBrowser>();
    m_defaultBrowser->lookUp();
    DefaultBrowser *browser = m_defaultBrowser.get();
    tabs.setBrowserName([browser] { return browser->getDefaultBrowser(); });

    // Returns the first of the list's selected articles, or null when nothing is selected. The
    // preview links and the tab commands share this one reader.
    const auto selectedArticle = [this]() -> ArticlePtr {
        const QList<ArticlePtr> selected = m_listModel->selectedObjects();
        return selected.isEmpty() ? nullptr : selected.first();
    };
    // The hooks go in by position: selected article, mark as clicked, open in a tab, open in the
    // default browser, browser name.
    m_previewLinks
        = new PreviewLinks(m_preview, m_w.articleauthorlabel,
                           { selectedArticle,
                             [this](const ArticlePtr &article) { markItemAsClicked(article); },
                             [this](const QUrl &url) { openUrlInTab(url); },
                             [&tabs](const QUrl &url) { tabs.openURLInDefaultBrowser(url); },
                             [browser] { return browser->getDefaultBrowser(); } });

    m_tabCommands = std::make_unique<TabCommands>(
        m_w.theWindow, m_w.tabview, tabs,
        TabCommands::Hooks { [this, selectedArticle] {
                                // The facts are computed at each call from the list's selection
                                // and the sidebar's selected node key.
                                return ArticleActionStates::factsFor(selectedArticle(),
                                                                     selectedNodeKey());
                            },
                             [this] { m_tabsAndDownloads->showDownloadsWindow(); } });
}

// Runs on the sidebar's selection. A folder first has its expansion toggled. Then only nodes whose
// parent key is "2" go on to a worker that looks up the feed's website and opens it in a web tab.
void MainWindowController::openAboURL()
{
    const SidebarNodePtr node = m_sidebar->selectedNode();
    if (!node)
        return;
    // The toggle comes before the parent check, so a folder outside that parent is toggled and
    // nothing more.
    if (node->nodeType() == SidebarNode::Folder) {
        if (m_sidebar->isItemExpanded(node->nodeKey()))
            m_sidebar->collapseItem(node);
        else
            m_sidebar->expandItem(node);
    }
    if (node->parentKey() != QLatin1String("2"))
        return;
    const QString key = node->nodeKey();
    // The shared_ptr copy keeps the connector alive for as long as the worker holds it.
    std::shared_ptr<GoogleConnector> connector = m_connector;
    // The QPointer turns null if the controller is destroyed before the main-thread step runs.
    QPointer<MainWindowController> self(this);
    ThreadRegistry::instance().startWorker(QStringLiteral("openAboURL"), [connector, key, self] {
        const QString address = FeedWebsite::alternateURLForFeed(*connector, key);
        // An empty address means there is nothing to open, so no tab appears.
        if (address.isEmpty())
            return;
        // Widgets are touched only on the main thread, so the tab is opened from a posted task.
        MainThread::post([self, address] {
            if (self && self->m_tabsAndDownloads)
                self->m_tabsAndDownloads->webTabs().openUrlInTab(QUrl(address));
        });
    });
}

} // namespace tavik
