/*
 * Checks how SiteIcons finds, stores and refreshes the icons of the sites behind sidebar feeds,
 * against one loopback HTTP server. The host map routes made-up site names to that server. The
 * fixture subscribes three feeds, one per site, and adds them to the sidebar. Each test runs
 * SiteIcons work off the test thread, then checks four things: the sidebar icons, the FaviconStore
 * contents, the per-host fetch times kept in user defaults, and which hosts the server saw. The
 * parameterized suite applies a list adding a thousand feeds through SubscriptionListApply and
 * bounds the requests and the threads this starts.
 */
#include "data/records/LocalStateChanges.h"
#include "support/http/HttpTransport.h"
#include "sync/SiteIcons.h"
#include "sync/SubscriptionListApply.h"
#include "sync/imagecodec/QImageCodec.h"
#include "tests/sync/SidebarSyncFixture.h"
#include "tools/TestHttpServer.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <thread>

namespace tavik::test {
namespace {

// The image is a 4x4 one filled with a single colour, saved as PNG. files.example serves it even
// under the image/x-icon type.
QByteArray pngBytes(Qt::GlobalColor color)
{
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Three sites on one loopback server, told apart by their Host header:
// "files.example" serves favicon.ico, "page.example" only a page whose
// shortcut-icon link is relative, "none.example" nothing at all.
class SiteIconsTest : public SidebarSyncTest
{
protected:
    void SetUp() override
    {
        // The base setup runs before the skip, so TearDown, which gtest still calls after a skip
        // in SetUp, has the base state to undo.
        SidebarSyncTest::SetUp();
        if (!QImageCodec::canWriteTIFF())
            GTEST_SKIP() << "no TIFF image plugin";
        m_sites.setFallback([](const TestHttpRequest &request, TestServerState &) {
            // The Host header can carry a port, so only the part before the first colon is
            // compared: "files.example:5432" becomes "files.example".
            const QByteArray host = request.header("Host").split(':').first();
            if (host == "files.example" && request.path == "/favicon.ico")
                return TestHttpResponse::text(200, pngBytes(Qt::red), "image/x-icon");
            if (host == "page.example" && request.path == "/img/x.png")
                return TestHttpResponse::text(200, pngBytes(Qt::blue), "image/png");
            // Every page.example path except the /favicon ones gets this page. Its rel value is in
            // mixed case and its href is site-relative, so page.example's icon can only be reached
            // through this link.
            if (host == "page.example" && !request.path.startsWith("/favicon"))
                return TestHttpResponse::text(
                    200, "<html><link rel=\"Shortcut ICON\" href=\"/img/x.png\"></html>",
                    "text/html; charset=utf-8");
            // This covers every none.example request and page.example's /favicon paths.
            return TestHttpResponse::notFound();
        });
        ASSERT_TRUE(m_sites.start());
        // TearDown clears this map again, so later tests do not resolve these names to this
        // server.
        HttpTransport::setHostMapForTests(fixtureHosts());
        // Each subscription's id is "feed/" plus the site's RSS URL, and that id is the sidebar
        // key iconOf looks up later.
        for (const char *site : { "files", "page", "none" }) {
            auto subscription = std::make_shared<SubscriptionObject>();
            subscription->setIdname(QStringLiteral("feed/http://%1.example/rss").arg(site));
            subscription->setHtmlUrl(QStringLiteral("http://%1.example/").arg(site));
            m_subscriptions.append(subscription);
            m_sidebar.addChild(QStringLiteral("2"), subscription->idname(), QString(), {});
        }
    }

    QHash<QString, quint16> fixtureHosts() const
    {
        return { { QStringLiteral("files.example"), m_sites.port() },
                 { QStringLiteral("page.example"), m_sites.port() },
                 { QStringLiteral("none.example"), m_sites.port() } };
    }

    void TearDown() override
    {
        HttpTransport::setHostMapForTests({});
        SidebarSyncTest::TearDown();
    }

    // The atomic flag is set only after work returns. join runs even when spinUntil reports a
    // timeout, so the thread is never left running past this call.
    void onWorker(const std::function<void()> &work)
    {
        std::atomic<bool> done { false };
        std::thread worker([&] {
            work();
            done = true;
        });
        EXPECT_TRUE(spinUntil([&] { return done.load(); }));
        worker.join();
    }

    SidebarIcon iconOf(const char *site) const
    {
        return m_sidebar.nodeForKey(QStringLiteral("feed/http://%1.example/rss").arg(site))->icon();
    }

    // Clearing the server's request log here makes each call report only the hosts asked since the
    // previous call, sorted and without repeats.
    QStringList hostsAsked()
    {
        QStringList hosts;
        for (const TestHttpRequest &request : m_sites.requests())
            hosts.append(QString::fromLatin1(request.header("Host").split(':').first()));
        hosts.removeDuplicates();
        hosts.sort();
        m_sites.clearRequests();
        return hosts;
    }

    TestHttpServer m_sites;
    QImageCodec m_codec;
    QList<SubscriptionObjectPtr> m_subscriptions;
};

TEST_F(SiteIconsTest, fetchesMissingIconsAndRetriesOnlyWhatIsStaleOrFailed)
{
    SiteIcons icons(m_context, m_codec);
    // This first pass finds no times stored yet, so every host is due.
    onWorker([&] { icons.updateFavicons(m_subscriptions); });

    EXPECT_FALSE(iconOf("files").imageData.isEmpty());
    EXPECT_FALSE(iconOf("page").imageData.isEmpty());
    // A site with no icon gets the bundled rss.png resource rather than an empty icon.
    EXPECT_EQ(iconOf("none"), SidebarIcon::resource(QStringLiteral("rss"), QStringLiteral("png")));
    const QMap<QString, QByteArray> stored = FaviconStore().read();
    EXPECT_TRUE(m_codec.isImage(stored.value(QStringLiteral("files.example"))));
    EXPECT_TRUE(m_codec.isImage(stored.value(QStringLiteral("page.example"))));
    // The store file must be neither readable nor writable by group or others.
    const QFileDevice::Permissions othersMay = QFileDevice::ReadGroup | QFileDevice::WriteGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther;
    EXPECT_FALSE(QFile::permissions(FaviconStore().path()) & othersMay);
    const QVariantMap times
        = UserDefaults::standardUserDefaults().dictionaryForKey(SiteIcons::TimesDefaultsKey);
    // Each host's age is the number of seconds from its stored ISO time to the clock's now.
    const auto age = [&](const char *host) {
        return QDateTime::fromString(times.value(QString::fromLatin1(host)).toString(),
                                     Qt::ISODateWithMs)
            .secsTo(m_clock.now());
    };
    EXPECT_EQ(age("files.example"), 0);
    // A failed host is stamped FailedFetchAge seconds in the past. That is why, four days on, only
    // none.example is due again while the hosts stamped at now are not.
    EXPECT_EQ(age("none.example"), SiteIcons::FailedFetchAge);
    EXPECT_EQ(hostsAsked(), QStringList({ "files.example", "none.example", "page.example" }));

    // Four days on, only the failed host is asked again; six days on, all.
    m_clock.set(m_clock.now().addDays(4));
    onWorker([&] { icons.updateFavicons(m_subscriptions); });
    EXPECT_EQ(hostsAsked(), QStringList({ "none.example" }));
    EXPECT_FALSE(iconOf("files").imageData.isEmpty()); // shown from the store
    m_clock.set(m_clock.now().addDays(2));
    onWorker([&] { icons.updateFavicons(m_subscriptions); });
    // Six days after the first pass, the two hosts that succeeded are due too, and none.example is
    // asked once more.
    EXPECT_EQ(hostsAsked(), QStringList({ "files.example", "none.example", "page.example" }));
}

TEST_F(SiteIconsTest, aNewFeedsIconIsFetchedAndMergedIntoTheStore)
{
    // An unrelated entry seeded beforehand shows that storing page.example's icon merges into the
    // store rather than replacing it.
    FaviconStore().merge({ { QStringLiteral("other.example"), QByteArray("kept") } });
    SiteIcons icons(m_context, m_codec);
    // This call starts a worker of SiteIcons' own, so the test waits for runningWorkers to drop to
    // zero instead of using onWorker.
    icons.updateFaviconForEntry(QStringLiteral("feed/http://page.example/rss"));
    EXPECT_TRUE(spinUntil([&] { return icons.runningWorkers() == 0; }));
    EXPECT_FALSE(iconOf("page").imageData.isEmpty());
    const QMap<QString, QByteArray> stored = FaviconStore().read();
    EXPECT_EQ(stored.value(QStringLiteral("other.example")), QByteArray("kept"));
    EXPECT_TRUE(m_codec.isImage(stored.value(QStringLiteral("page.example"))));

    // Too short an id or URL: no request, no icon change.
    onWorker([&] {
        icons.updateFaviconForEntryInBackground(QStringLiteral("feed/"));
        icons.updateFaviconForEntryInBackground(QStringLiteral("feed/http://none.example"));
    });
    // hostsAsked has not been called yet in this test, so the log still holds page.example from
    // the fetch above; the two short ids added nothing.
    EXPECT_EQ(hostsAsked(), QStringList({ "page.example" }));
}

// A list that adds a thousand feeds at once (an import elsewhere), each on
// a site of its own: their icons are fetched by a few workers, however slow
// the sites, and the engine's end stops them with their requests on the way.
enum class AddedSites {
    // The row picks how the server answers the thousand added sites.
    Slow, // no site answers before the stop
    NotFound, // every request answered 404 at once
    WithIcons, // every favicon.ico found
};

struct AddedFeedsRow
{
    const char *name;
    AddedSites sites;
};

// PrintTo makes gtest print a row by its name rather than as raw bytes.
void PrintTo(const AddedFeedsRow &row, std::ostream *out)
{
    *out << row.name;
}

class AddedFeedsIconsTest : public SiteIconsTest, public testing::WithParamInterface<AddedFeedsRow>
{
protected:
    static constexpr int Added = 1000;

    // The count is of /proc/self/task entries, one directory per thread of this process, so it
    // needs Linux's proc filesystem.
    static int processThreads()
    {
        return int(QDir(QStringLiteral("/proc/self/task"))
                       .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                       .size());
    }

    // The fixture's feeds, subscribed before, and `Added` new ones.
    QString listAddingFeeds()
    {
        // Starting from the fixture's map keeps the three fixture hosts resolving once the map is
        // replaced below.
        QHash<QString, quint16> hosts = fixtureHosts();
        QString list = QStringLiteral("<object><list name=\"subscriptions\">");
        const auto entry = [&list](const QString &feedId, const QString &site) {
            list += QStringLiteral("<object><string name=\"id\">%1</string>"
                                   "<string name=\"title\">t</string>"
                                   "<string name=\"htmlUrl\">%2</string></object>")
                        .arg(feedId, site);
        };
        for (const SubscriptionObjectPtr &subscription : std::as_const(m_subscriptions))
            entry(subscription->idname(), subscription->htmlUrl());
        for (int i = 0; i < Added; ++i) {
            // Each added feed gets a host of its own, siteN.example, all pointed at the same
            // server port.
            const QString host = QStringLiteral("site%1.example").arg(i);
            hosts.insert(host, m_sites.port());
            entry(QStringLiteral("feed/http://%1/rss").arg(host),
                  QStringLiteral("http://%1/").arg(host));
        }
        // This replaces the host map with the three fixture hosts plus all thousand added ones.
        HttpTransport::setHostMapForTests(hosts);
        return list + QStringLiteral("</list></object>");
    }
};

TEST_P(AddedFeedsIconsTest, aFewWorkersFetchTheIconsOfAThousandFeedsAdded)
{
    const AddedFeedsRow row = GetParam();
    // A one-hour reply latency means no request is answered before the stop.
    if (row.sites == AddedSites::Slow)
        m_sites.setReplyLatency(3600 * 1000);
    if (row.sites == AddedSites::WithIcons)
        m_sites.route("GET", "/favicon.ico",
                      TestHttpResponse::text(200, pngBytes(Qt::green), "image/png"));
    // Marking the fixture's three feeds as subscribed before the list is applied keeps them out of
    // the fetches counted below. Only the thousand added feeds are counted, which is why every
    // count is a multiple of Added.
    m_state.setAllSubscriptions(m_subscriptions);
    const QString list = listAddingFeeds();
    // Icon threads, and the transfers' own, at most.
    constexpr int ThreadBound = 16;
    // The baseline is taken before SiteIcons exists, so peak counts only the threads started
    // since.
    const int threadsBefore = processThreads();
    int peak = 0;
    const auto sample = [&] { peak = std::max(peak, processThreads() - threadsBefore); };

    SiteIcons icons(m_context, m_codec);
    SubscriptionListApply listApply(m_context, SidebarSyncCalls(), &icons,
                                    UserDefaults::standardUserDefaults());
    ASSERT_TRUE(
        listApply.apply({ list, LocalStateChanges::mark(), 1 }, QStringLiteral("1")).applied);
    sample();
    if (row.sites == AddedSites::Slow) {
        // Every worker waits in its first request.
        EXPECT_TRUE(spinUntil([&] {
            sample();
            // The wait is for FeedWorkers requests, which is one held request per worker.
            return m_sites.requests().size() >= SiteIcons::FeedWorkers;
        }));
        sample();
        EXPECT_LE(icons.runningWorkers(), SiteIcons::FeedWorkers);
        // As the engine's end does: the engine's threads are stopped and
        // joined, the requests under way cut short, no other one sent.
        m_context.threads.stopAndWait();
        EXPECT_EQ(icons.runningWorkers(), 0);
        // The count is still FeedWorkers after the stop, so no worker sent a second request.
        EXPECT_EQ(m_sites.requests().size(), SiteIcons::FeedWorkers);
    } else {
        EXPECT_TRUE(spinUntil(
            [&] {
                sample();
                return icons.runningWorkers() == 0;
            },
            120000));
        EXPECT_EQ(icons.queuedJobs(), 0);
        // Once for each feed: the three icon files and the page, or the
        // first file found; every icon found is in the store.
        const bool found = row.sites == AddedSites::WithIcons;
        // For the 404 row this is 4 × 1000 = 4000 requests; for the icons row it is 1 × 1000 =
        // 1000.
        EXPECT_EQ(m_sites.requests().size(), (found ? 1 : 4) * Added);
        const QMap<QString, QByteArray> stored = FaviconStore().read();
        int storedAdded = 0;
        for (int i = 0; i < Added; ++i)
            storedAdded += m_codec.isImage(stored.value(QStringLiteral("site%1.example").arg(i)));
        EXPECT_EQ(storedAdded, found ? Added : 0);
    }
    EXPECT_LT(peak, ThreadBound);
}

// The name generator gives test names such as
// Rows/AddedFeedsIconsTest.aFewWorkersFetchTheIconsOfAThousandFeedsAdded/SitesWithIcons.
INSTANTIATE_TEST_SUITE_P(
    Rows, AddedFeedsIconsTest,
    testing::Values(AddedFeedsRow { "SlowSites", AddedSites::Slow },
                    AddedFeedsRow { "SitesAnswering404", AddedSites::NotFound },
                    AddedFeedsRow { "SitesWithIcons", AddedSites::WithIcons }),
    [](const testing::TestParamInfo<AddedFeedsRow> &info) { return std::string(info.param.name); });

} // namespace
} // namespace tavik::test
