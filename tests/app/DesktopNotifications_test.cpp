#include "app/core/NotificationRules.h"
#include "app/core/RegisteredDefaults.h"
#include "app/desktop/DesktopNotifications.h"
#include "platform/KeyedArchiver.h"
#include "platform/UserDefaults.h"
#include "tests/app/FakeNotificationServer.h"
#include "tests/app/PrivateBus.h"
#include "tests/common/TestSupport.h"

#include <QBuffer>
#include <QDBusArgument>
#include <gtest/gtest.h>

namespace tavik {
namespace {

using NotificationRules::Preferences;

TEST(NotificationRules, whichNoticesAreSent)
{
    const QString newArticle = QStringLiteral("New article");
    const QString succeeded = QStringLiteral("Action succeeded");
    const struct
    {
        Preferences preferences;
        QString title;
        bool delivers;
    } cases[] = {
        { { false, 0, true, true }, succeeded, false },
        { { false, 1, true, true }, succeeded, false },
        { { true, 0, false, false }, newArticle, true },
        { { true, 7, false, false }, newArticle, true },
        { { true, 1, false, true }, newArticle, false },
        { { true, 1, false, true }, QStringLiteral("New articles"), false },
        { { true, 1, false, true }, succeeded, true },
        { { true, 1, true, false }, newArticle, true },
    };
    for (const auto &c : cases)
        EXPECT_EQ(NotificationRules::delivers(c.preferences, c.title), c.delivers)
            << c.preferences.usegrowl << c.preferences.usenotificationtype
            << c.preferences.usencnotinewarticles << c.title.toStdString();
}

TEST(NotificationRules, whetherResultsShowAsNotices)
{
    const struct
    {
        Preferences preferences;
        bool server;
        bool shows;
    } cases[] = {
        { { false, 0, true, true }, true, false }, { { true, 0, true, false }, true, true },
        { { true, 0, true, true }, false, false }, { { true, 1, true, true }, true, true },
        { { true, 1, true, false }, true, false }, { { true, 1, true, true }, false, false },
        { { true, 2, true, true }, true, false },
    };
    for (const auto &c : cases)
        EXPECT_EQ(NotificationRules::showWithNotification(c.preferences, c.server), c.shows)
            << c.preferences.usegrowl << c.preferences.usenotificationtype
            << c.preferences.usencnotiallothers << c.server;
}

TEST(NotificationRules, burstsAreSpacedOnTheAnnouncingPathOnly)
{
    const Preferences announcing { true, 1, true, true };
    const Preferences immediate { true, 0, true, true };
    EXPECT_EQ(NotificationRules::delayMs(announcing, 0), 0);
    EXPECT_EQ(NotificationRules::delayMs(announcing, 1), 3000);
    EXPECT_EQ(NotificationRules::delayMs(announcing, 2), 6000);
    EXPECT_EQ(NotificationRules::delayMs(announcing, -1), 0);
    EXPECT_EQ(NotificationRules::delayMs(immediate, 5), 0);
}

TEST(NotificationRules, siteIconSitsUnderTheTopRightCorner)
{
    const struct
    {
        QSizeF icon;
        QRectF placed;
    } cases[] = {
        { { 32, 32 }, { 29, 2, 16, 16 } },
        { { 16, 8 }, { 29, 2, 16, 8 } },
        { { 8, 8 }, { 37, 2, 8, 8 } },
        { { 64, 32 }, { 29, 2, 16, 8 } },
    };
    for (const auto &c : cases)
        EXPECT_EQ(NotificationRules::siteIconRect(c.icon), c.placed)
            << c.icon.width() << "x" << c.icon.height();
}

TEST(NotificationRules, textsOfTheAnnouncingPath)
{
    EXPECT_EQ(NotificationRules::announcingBody(QStringLiteral("d"), false, {}, {}),
              QStringLiteral("d"));
    EXPECT_EQ(NotificationRules::announcingBody(QStringLiteral("d"), true, QStringLiteral("A"),
                                                QStringLiteral("Feed")),
              QStringLiteral("Feed\nA"));
    EXPECT_EQ(NotificationRules::announcingBody(QStringLiteral("d"), true, {}, {}),
              QStringLiteral("d"));
    EXPECT_EQ(NotificationRules::bodyForServer(QStringLiteral("<b>x</b> & y"), true),
              QStringLiteral("&lt;b&gt;x&lt;/b&gt; &amp; y"));
    EXPECT_EQ(NotificationRules::bodyForServer(QStringLiteral("<b>x</b>"), false),
              QStringLiteral("<b>x</b>"));
}

QByteArray pngIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray archivedArticle(const QString &link, const QString &title)
{
    ArticlePtr article = Article::createDetached();
    article->setFeedID(QStringLiteral("tag:google.com,2005:reader/item/00000000000000aa"));
    article->setLinkurl(link);
    article->setTitle(title);
    article->setFeed(QStringLiteral("Site <news>"));
    article->setSummaryBaseUrl(QStringLiteral("http://site.example/feed"));
    return KeyedArchiver::archivedDataWithRootObject(article);
}

class NotificationsOnBus : public testing::Test
{
protected:
    void SetUp() override
    {
        if (m_bus.address().isEmpty())
            GTEST_SKIP() << "dbus-daemon could not be started: no private session bus";
        RegisteredDefaults::registerIn(UserDefaults::standardUserDefaults());
    }

    void start(const QStringList &capabilities
               = { QStringLiteral("body"), QStringLiteral("actions") })
    {
        m_server = std::make_unique<test::FakeNotificationServer>(m_bus.connect(), capabilities);
        ASSERT_TRUE(m_server->start());
        DesktopNotifications::Ports ports;
        ports.bus = m_bus.connect();
        ports.siteIcon = [](const QString &host) {
            return host == QLatin1String("site.example") ? pngIcon(32) : QByteArray();
        };
        ports.markItemAsRead = [this](const ArticlePtr &a) { m_calls << "read " + a->postID(); };
        ports.markItemAsClicked
            = [this](const ArticlePtr &a) { m_calls << "clicked " + a->postID(); };
        ports.showMainWindow = [this] { m_calls << QStringLiteral("show"); };
        ports.openLink = [this](const QUrl &url) { m_calls << "open " + url.toString(); };
        m_notifications = std::make_unique<DesktopNotifications>(std::move(ports));
    }

    bool noticesArrive(qsizetype count)
    {
        return test::spinUntil([&] { return m_server->notices.size() >= count; }, 10000);
    }

    test::PrivateBus m_bus;
    std::unique_ptr<test::FakeNotificationServer> m_server;
    std::unique_ptr<DesktopNotifications> m_notifications;
    QStringList m_calls;
};

TEST_F(NotificationsOnBus, immediatePathDrawsTheSiteIconAndSkipsUnreadableContexts)
{
    start();
    EXPECT_TRUE(m_notifications->growlAvailable());
    EXPECT_TRUE(m_notifications->showWithNotification());

    m_notifications->growlNotify(QByteArray("not an archive"), QStringLiteral("New article"),
                                 QStringLiteral("lost"), QStringLiteral("New articles"), 0);
    m_notifications->growlNotify(
        archivedArticle(QStringLiteral("http://site.example/a"), QStringLiteral("A")),
        QStringLiteral("New article"), QStringLiteral("<i>A</i>"), QStringLiteral("New articles"),
        0);
    m_notifications->growlNotify({}, QStringLiteral("Action succeeded"), QStringLiteral("done"),
                                 QStringLiteral("Action succeeded"), 0);
    ASSERT_TRUE(noticesArrive(2));
    ASSERT_EQ(m_server->notices.size(), 2);
    const auto &first = m_server->notices.at(0);
    EXPECT_EQ(first.summary, QStringLiteral("New article"));
    // This server reads no markup: the text goes as it is.
    EXPECT_EQ(first.body, QStringLiteral("<i>A</i>"));
    EXPECT_EQ(first.actions.value(0), QStringLiteral("default"));
    const QDBusArgument image
        = first.hints.value(QStringLiteral("image-data")).value<QDBusArgument>();
    int width = 0;
    int height = 0;
    image.beginStructure();
    image >> width >> height;
    image.endStructure();
    EXPECT_EQ(width, 50);
    EXPECT_EQ(height, 50);
    const auto &second = m_server->notices.at(1);
    EXPECT_EQ(second.summary, QStringLiteral("Action succeeded"));
    EXPECT_TRUE(second.actions.isEmpty());
    EXPECT_FALSE(second.hints.contains(QStringLiteral("image-data")));
}

TEST_F(NotificationsOnBus, announcingPathFiltersSpacesAndEscapes)
{
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    defaults.setInteger(QStringLiteral("usenotificationtype"), 1);
    defaults.setBool(QStringLiteral("usencnotinewarticles"), false);
    start({ QStringLiteral("body"), QStringLiteral("body-markup") });

    m_notifications->growlNotify(archivedArticle(QStringLiteral("http://h/a"), QStringLiteral("A")),
                                 QStringLiteral("New article"), QStringLiteral("A"),
                                 QStringLiteral("New articles"), 0);
    // The later one in the burst is sent after the earlier one.
    m_notifications->growlNotify({}, QStringLiteral("Action failed"), QStringLiteral("second"),
                                 QStringLiteral("Action failed"), 1);
    m_notifications->growlNotify(
        archivedArticle(QStringLiteral("http://h/b"), QStringLiteral("B & <C>")),
        QStringLiteral("Action succeeded"), QStringLiteral("ignored"),
        QStringLiteral("Action succeeded"), 0);
    ASSERT_TRUE(noticesArrive(2));
    ASSERT_EQ(m_server->notices.size(), 2);
    EXPECT_EQ(m_server->notices.at(0).summary, QStringLiteral("Action succeeded"));
    EXPECT_EQ(m_server->notices.at(0).body, QStringLiteral("Site &lt;news&gt;\nB &amp; &lt;C&gt;"));
    EXPECT_EQ(m_server->notices.at(1).body, QStringLiteral("second"));

    defaults.setBool(QStringLiteral("usegrowl"), false);
    EXPECT_FALSE(m_notifications->showWithNotification());
}

TEST_F(NotificationsOnBus, aClickMarksAndOpensItsArticleOnce)
{
    start();
    m_notifications->growlNotify(
        archivedArticle(QStringLiteral("http://site.example/a"), QStringLiteral("A")),
        QStringLiteral("New article"), QStringLiteral("A"), QStringLiteral("New articles"), 0);
    m_notifications->growlNotify(
        archivedArticle(QStringLiteral("file:///etc/passwd"), QStringLiteral("B")),
        QStringLiteral("New article"), QStringLiteral("B"), QStringLiteral("New articles"), 1);
    m_notifications->growlNotify(
        archivedArticle(QStringLiteral("http://site.example/c"), QStringLiteral("C")),
        QStringLiteral("New article"), QStringLiteral("C"), QStringLiteral("New articles"), 2);
    ASSERT_TRUE(noticesArrive(3));
    const QString postID = QStringLiteral("tag:google.com,2005:reader/item/00000000000000aa");

    m_server->click(1, QStringLiteral("other"));
    m_server->click(1);
    ASSERT_TRUE(test::spinUntil([&] { return m_calls.size() >= 4; }, 5000));
    EXPECT_EQ(m_calls,
              (QStringList { "read " + postID, "clicked " + postID, QStringLiteral("show"),
                             QStringLiteral("open http://site.example/a") }));

    // Marked, but a link that is not a web address is never opened.
    m_calls.clear();
    m_server->click(2);
    ASSERT_TRUE(test::spinUntil([&] { return m_calls.size() >= 2; }, 5000));
    // A closed notice and one already clicked are forgotten.
    m_server->close(3);
    m_server->click(3);
    m_server->click(1);
    test::spinUntil([] { return false; }, 300);
    EXPECT_EQ(m_calls, (QStringList { "read " + postID, "clicked " + postID }));
}

// The window comes forward for a link that opens in one of its tabs, not
// for one that goes to the browser.
TEST_F(NotificationsOnBus, aClickRaisesTheWindowOnlyForATab)
{
    start();
    const struct
    {
        bool inTabs;
        bool shown;
    } cases[] = { { true, true }, { false, false } };
    uint id = 0;
    for (const auto &c : cases) {
        UserDefaults::standardUserDefaults().setBool(QStringLiteral("openurlsintabs"), c.inTabs);
        m_calls.clear();
        m_notifications->growlNotify(
            archivedArticle(QStringLiteral("http://site.example/a"), QStringLiteral("A")),
            QStringLiteral("New article"), QStringLiteral("A"), QStringLiteral("New articles"), 0);
        ASSERT_TRUE(noticesArrive(++id));
        m_server->click(id);
        ASSERT_TRUE(
            test::spinUntil([&] { return m_calls.contains("open http://site.example/a"); }, 5000));
        EXPECT_EQ(m_calls.contains(QStringLiteral("show")), c.shown) << c.inTabs;
    }
    UserDefaults::standardUserDefaults().setBool(QStringLiteral("openurlsintabs"), true);
}

} // namespace
} // namespace tavik
