#include "support/http/HttpTransport.h"
#include "sync/SiteIcons.h"
#include "sync/imagecodec/QImageCodec.h"
#include "tests/sync/SidebarSyncFixture.h"
#include "tools/TestHttpServer.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <thread>

namespace tavik::test {
namespace {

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
        SidebarSyncTest::SetUp();
        if (!QImageCodec::canWriteTIFF())
            GTEST_SKIP() << "no TIFF image plugin";
        m_sites.setFallback([](const TestHttpRequest &request, TestServerState &) {
            const QByteArray host = request.header("Host").split(':').first();
            if (host == "files.example" && request.path == "/favicon.ico")
                return TestHttpResponse::text(200, pngBytes(Qt::red), "image/x-icon");
            if (host == "page.example" && request.path == "/img/x.png")
                return TestHttpResponse::text(200, pngBytes(Qt::blue), "image/png");
            if (host == "page.example" && !request.path.startsWith("/favicon"))
                return TestHttpResponse::text(
                    200, "<html><link rel=\"Shortcut ICON\" href=\"/img/x.png\"></html>",
                    "text/html; charset=utf-8");
            return TestHttpResponse::notFound();
        });
        ASSERT_TRUE(m_sites.start());
        HttpTransport::setHostMapForTests({ { QStringLiteral("files.example"), m_sites.port() },
                                            { QStringLiteral("page.example"), m_sites.port() },
                                            { QStringLiteral("none.example"), m_sites.port() } });
        for (const char *site : { "files", "page", "none" }) {
            auto subscription = std::make_shared<SubscriptionObject>();
            subscription->setIdname(QStringLiteral("feed/http://%1.example/rss").arg(site));
            subscription->setHtmlUrl(QStringLiteral("http://%1.example/").arg(site));
            m_subscriptions.append(subscription);
            m_sidebar.addChild(QStringLiteral("2"), subscription->idname(), QString(), {});
        }
    }

    void TearDown() override
    {
        HttpTransport::setHostMapForTests({});
        SidebarSyncTest::TearDown();
    }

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
    onWorker([&] { icons.updateFavicons(m_subscriptions); });

    EXPECT_FALSE(iconOf("files").imageData.isEmpty());
    EXPECT_FALSE(iconOf("page").imageData.isEmpty());
    EXPECT_EQ(iconOf("none"), SidebarIcon::resource(QStringLiteral("rss"), QStringLiteral("png")));
    const QMap<QString, QByteArray> stored = FaviconStore().read();
    EXPECT_TRUE(m_codec.isImage(stored.value(QStringLiteral("files.example"))));
    EXPECT_TRUE(m_codec.isImage(stored.value(QStringLiteral("page.example"))));
    const QFileDevice::Permissions othersMay = QFileDevice::ReadGroup | QFileDevice::WriteGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther;
    EXPECT_FALSE(QFile::permissions(FaviconStore().path()) & othersMay);
    const QVariantMap times
        = UserDefaults::standardUserDefaults().dictionaryForKey(SiteIcons::TimesDefaultsKey);
    const auto age = [&](const char *host) {
        return QDateTime::fromString(times.value(QString::fromLatin1(host)).toString(),
                                     Qt::ISODateWithMs)
            .secsTo(m_clock.now());
    };
    EXPECT_EQ(age("files.example"), 0);
    EXPECT_EQ(age("none.example"), SiteIcons::FailedFetchAge);
    EXPECT_EQ(hostsAsked(), QStringList({ "files.example", "none.example", "page.example" }));

    // Four days on, only the failed host is asked again; six days on, all.
    m_clock.set(m_clock.now().addDays(4));
    onWorker([&] { icons.updateFavicons(m_subscriptions); });
    EXPECT_EQ(hostsAsked(), QStringList({ "none.example" }));
    EXPECT_FALSE(iconOf("files").imageData.isEmpty()); // shown from the store
    m_clock.set(m_clock.now().addDays(2));
    onWorker([&] { icons.updateFavicons(m_subscriptions); });
    EXPECT_EQ(hostsAsked(), QStringList({ "files.example", "none.example", "page.example" }));
}

TEST_F(SiteIconsTest, aNewFeedsIconIsFetchedAndMergedIntoTheStore)
{
    FaviconStore().merge({ { QStringLiteral("other.example"), QByteArray("kept") } });
    SiteIcons icons(m_context, m_codec);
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
    EXPECT_EQ(hostsAsked(), QStringList({ "page.example" }));
}

} // namespace
} // namespace tavik::test
