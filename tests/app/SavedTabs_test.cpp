#include "app/tabs/SavedTabs.h"
#include "platform/UserDefaults.h"
#include "reading/ui/tabs/WebTabs.h"
#include "tests/common/TestSupport.h"
#include "tools/TestHttpServer.h"

#include <QTabWidget>
#include <QUrl>
#include <gtest/gtest.h>

namespace tavik {
namespace {

// The web tabs' addresses go into "openedTabs" at quit, only with
// "savetabstatus", and come back in their order.
TEST(SavedTabs, webTabsAreKeptOnlyWhenAskedAndReopenInOrder)
{
    UserDefaults::resetStandardUserDefaultsForTests();
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    defaults.registerDefaults({ { QStringLiteral("savetabstatus"), QStringLiteral("NO") },
                                { QStringLiteral("openurlsintabs"), QStringLiteral("YES") } });
    TestHttpServer pages;
    ASSERT_TRUE(pages.start());
    pages.route("GET", "/a", TestHttpResponse::text(200, "<p>a</p>", "text/html"));
    pages.route("GET", "/b", TestHttpResponse::text(200, "<p>b</p>", "text/html"));
    QTabWidget tabview;
    auto *articles = new QWidget;
    tabview.addTab(articles, QStringLiteral("Articles"));
    WebTabs tabs(&tabview, articles);
    QStringList opened;
    const auto record = [&opened](const QUrl &url) { opened << url.toString(); };

    // With only the Articles tab the saved list is empty, not absent.
    defaults.setBool(QStringLiteral("savetabstatus"), true);
    SavedTabs::saveOpenedTabs(defaults, tabs);
    EXPECT_TRUE(defaults.objectForKey(QStringLiteral("openedTabs")).isValid());
    EXPECT_TRUE(defaults.arrayForKey(QStringLiteral("openedTabs")).isEmpty());

    tabs.openUrlInTab(pages.url("/a"));
    tabs.openUrlInTab(pages.url("/b"));
    const QStringList shown { pages.url("/a").toString(), pages.url("/b").toString() };
    EXPECT_EQ(SavedTabs::openedTabs(tabs), shown);
    SavedTabs::saveOpenedTabs(defaults, tabs);
    SavedTabs::openSavedTabs(defaults, record);
    EXPECT_EQ(opened, shown);

    // Off: nothing is written over the last list and nothing opens.
    tabs.closeAllTabs();
    defaults.setBool(QStringLiteral("savetabstatus"), false);
    SavedTabs::saveOpenedTabs(defaults, tabs);
    EXPECT_EQ(defaults.arrayForKey(QStringLiteral("openedTabs")).size(), 2);
    opened.clear();
    SavedTabs::openSavedTabs(defaults, record);
    EXPECT_TRUE(opened.isEmpty());
}

} // namespace
} // namespace tavik
