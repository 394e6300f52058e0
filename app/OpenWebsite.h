#pragma once

#include "data/records/Article.h"

#include <QObject>
#include <functional>
#include <memory>

class QUrl;

namespace tavik {

class GoogleConnector;
class Sidebar;
class WebTabs;

// The commands that open a web site: the selected article's (menu, arrow
// and "0" keys) and the selected feed's (the sidebar's Return and double
// click).
class OpenWebsite : public QObject
{
    Q_OBJECT

public:
    struct Parts
    {
        WebTabs *tabs = nullptr;
        Sidebar *sidebar = nullptr;
        std::shared_ptr<GoogleConnector> connector;
        std::function<ArticlePtr()> selectedArticle;
        // Marks on a worker.
        std::function<void(const ArticlePtr &)> markItemAsClicked;
    };

    // Where the open-website command sends the link: tag 0 opens it where
    // "openurlsintabs" says (reusing a tab that shows it), tag 1 with tabs
    // off in a tab, any other tag in the other place.
    enum class Place { TabUnlessOpen, Tab, Browser };
    struct Plan
    {
        Place place = Place::Browser;
        bool markClicked = false;

        friend bool operator==(const Plan &, const Plan &) = default;
    };
    static Plan planFor(bool openUrlsInTabs, int tag);

    explicit OpenWebsite(Parts parts, QObject *parent = nullptr);

    void menuOpenWebsiteAction(int tag);
    // A folder opens or closes; a feed's site is looked up at the service
    // (worker) and opened by "openurlsintabs".
    void openAboURL();
    // The site the service names for a feed: its newest item's alternate
    // link; empty when anything is missing. Worker thread.
    static QString websiteOfFeed(GoogleConnector &connector, const QString &streamId);

private:
    Parts m_parts;
};

} // namespace tavik
