/*
 * Opens web sites for the selected article or for the selected sidebar feed. menuOpenWebsiteAction
 * reads the "openurlsintabs" default and turns it and the menu tag into a Plan with planFor. It
 * then marks the article clicked if the plan asks for it, and sends the link to the tab view or
 * the browser. openAboURL toggles a folder row. For a node whose parent key is "2", it runs
 * websiteOfFeed on a worker, which fetches one item's id and timestamp, then that item's post
 * data, then its alternate link. The address is posted back to the main thread to open in a tab.
 */
#include "app/OpenWebsite.h"

#include "data/parsers/ItemIdListParser.h"
#include "data/parsers/PostsParser.h"
#include "data/reader/GetPosts.h"
#include "data/reader/GoogleConnector.h"
#include "platform/MainThread.h"
#include "platform/ThreadRegistry.h"
#include "platform/UserDefaults.h"
#include "reading/ui/tabs/WebTabs.h"
#include "sync/Sidebar.h"
#include "sync/StreamEscaping.h"

#include <QPointer>
#include <QUrl>

namespace tavik {

namespace {

// Compared with the selected node's nodeType() to decide whether openAboURL expands or collapses
// the row.
constexpr qint32 FolderType = 4;

} // namespace

// With tabs on, every tag marks the article clicked: tag 0 goes to a tab unless one already shows
// the link, and any other tag goes to the browser. With tabs off, only tag 1 marks and opens a
// tab. For example, tabs off and tag 2 gives {Browser, false}.
OpenWebsite::Plan OpenWebsite::planFor(bool openUrlsInTabs, int tag)
{
    if (openUrlsInTabs)
        return { tag == 0 ? Place::TabUnlessOpen : Place::Browser, true };
    if (tag == 1)
        return { Place::Tab, true };
    return { Place::Browser, false };
}

OpenWebsite::OpenWebsite(Parts parts, QObject *parent)
    : QObject(parent)
    , m_parts(std::move(parts))
{ }

void OpenWebsite::menuOpenWebsiteAction(int tag)
{
    // The selector callback may be empty; that counts the same as having no selection.
    const ArticlePtr article = m_parts.selectedArticle ? m_parts.selectedArticle() : nullptr;
    if (!article || !m_parts.tabs)
        return;
    const Plan plan = planFor(
        UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("openurlsintabs")), tag);
    // Marking happens before the link opens, and is skipped silently when no marker callback was
    // given.
    if (plan.markClicked && m_parts.markItemAsClicked)
        m_parts.markItemAsClicked(article);
    const QUrl url(article->linkurl());
    switch (plan.place) {
    case Place::TabUnlessOpen:
        // When tabAlreadyWithURL reports true, no second tab is opened for the same link.
        if (!m_parts.tabs->tabAlreadyWithURL(url))
            m_parts.tabs->openNewTab(url, article);
        break;
    case Place::Tab:
        m_parts.tabs->openNewTab(url, article);
        break;
    case Place::Browser:
        m_parts.tabs->openURLInDefaultBrowser(url);
        break;
    }
}

void OpenWebsite::openAboURL()
{
    Sidebar *sidebar = m_parts.sidebar;
    const SidebarNodePtr node = sidebar ? sidebar->selectedNode() : nullptr;
    if (!node)
        return;
    // Only folders toggle, and the method carries on afterwards, so a folder whose parent key is
    // "2" also gets the site lookup.
    if (node->nodeType() == FolderType) {
        if (sidebar->isItemExpanded(node->nodeKey()))
            sidebar->collapseItem(node);
        else
            sidebar->expandItem(node);
    }
    // Nodes under any other parent key stop here, as does a missing connector.
    if (node->parentKey() != QLatin1String("2") || !m_parts.connector)
        return;
    // The two requests wait on the network: a worker asks, the window opens.
    const std::shared_ptr<GoogleConnector> connector = m_parts.connector;
    const QString streamId = node->nodeKey();
    // The shared_ptr copy keeps the connector alive for the worker. The QPointer becomes null if
    // this object is destroyed before the main-thread step runs.
    QPointer<OpenWebsite> self(this);
    ThreadRegistry::instance().startWorker(QStringLiteral("openAboURL"),
                                           [connector, streamId, self] {
                                               // An empty address ends the worker without touching
                                               // the main thread.
                                               const QUrl site(websiteOfFeed(*connector, streamId));
                                               if (site.isEmpty())
                                                   return;
                                               MainThread::post([self, site] {
                                                   // Checked again on the main thread, because both
                                                   // this object and its tab view may have gone while
                                                   // the requests ran.
                                                   if (self && self->m_parts.tabs)
                                                       self->m_parts.tabs->openUrlInTab(site);
                                               });
                                           });
}

// Runs two network requests in sequence and returns an empty string as soon as either answer is
// empty.
QString OpenWebsite::websiteOfFeed(GoogleConnector &connector, const QString &streamId)
{
    // The stream id is a feed's address: escaped, its own "&" and "?" stay
    // inside the parameter.
    const QString stream = streamId.isEmpty()
        ? QString()
        : QStringLiteral("s=%1&").arg(StreamEscaping::escapedStreamId(streamId));
    // An empty stream id sends no "s=" parameter at all. The fixed "0" and "1" arguments are
    // passed through unchanged.
    const QList<ItemIdRecord> records = ItemIdListParser::parseIDsFromJSON(
        connector.getIDsForFeedAsJSON(stream, QStringLiteral("0"), QStringLiteral("1")).toUtf8());
    if (records.isEmpty())
        return {};
    QString ids;
    QString timestamps;
    // All id parameters come before all timestamp parameters. For example, a record with id abc
    // and timestamp 123 gives "i=abc&it=123&".
    for (const ItemIdRecord &record : records) {
        ids += QStringLiteral("i=%1&").arg(record.genericID);
        timestamps += QStringLiteral("it=%1&").arg(record.timestamp);
    }
    GetPosts posts;
    posts.setGoogcon(&connector);
    // The same connector serves both requests; setGoogcon gets a pointer that only lives for this
    // call.
    const QString data = posts.getPostsDataForIDs(ids + timestamps);
    if (data.isEmpty())
        return {};
    return PostsParser::getAlternateURL(data);
}

} // namespace tavik
