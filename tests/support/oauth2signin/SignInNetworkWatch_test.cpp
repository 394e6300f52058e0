#include "platform/NotificationCenter.h"
#include "support/network/IXSCNotificationManager.h"
#include "support/oauth2/GTMOAuth2Authentication.h"
#include "support/oauth2/GTMOAuth2HostReachability.h"
#include "support/oauth2/GTMOAuth2SignIn.h"
#include "tests/common/TestSupport.h"
#include "tests/support/network/RouteFixtures.h"

#include <gtest/gtest.h>

using namespace tavik;
using tavik::test::spinFor;
using tavik::test::spinUntil;

namespace {

// A network the test switches on and off.
class SwitchedReachability : public GTMOAuth2Reachability
{
public:
    // The test and every reachability the factory makes share this switch, so it outlives any one
    // watcher and keeps the last host asked for.
    struct Switch
    {
        ChangedCallback changed;
        QString host;
        bool watching = false;
        void set(bool reachable)
        {
            // Reports are dropped once stopWatching has run, the way a stopped watcher stays
            // silent.
            if (watching)
                changed(reachable);
        }
    };

    explicit SwitchedReachability(std::shared_ptr<Switch> networkSwitch)
        : m_switch(std::move(networkSwitch))
    { }
    bool startWatching(const QString &host, ChangedCallback changed) override
    {
        m_switch->host = host;
        m_switch->changed = std::move(changed);
        m_switch->watching = true;
        return true;
    }
    void stopWatching() override { m_switch->watching = false; }

private:
    std::shared_ptr<Switch> m_switch;
};

class SignInNetworkWatch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto auth = GTMOAuth2SignIn::standardGoogleAuthenticationForScope("s", "id", "secret");
        m_signIn = std::make_unique<GTMOAuth2SignIn>(
            auth, QUrl("https://accounts.example/o/oauth2/auth"), nullptr,
            [](GTMOAuth2SignIn *, const QUrl &) {},
            [](GTMOAuth2SignIn *, const std::shared_ptr<GTMOAuth2Authentication> &, const Error &) {
            });
        // The factory captures this, so every reachability it creates reports through the
        // fixture's m_network.
        m_signIn->setReachabilityFactory(
            [this] { return std::make_unique<SwitchedReachability>(m_network); });
        // A 0.01-second loss timeout lets a lasting loss be announced well within spinUntil's
        // wait.
        m_signIn->setNetworkLossTimeoutInterval(0.01);
        for (const QString &name : { GTMOAuth2SignIn::NetworkLostNotification,
                                     GTMOAuth2SignIn::NetworkFoundNotification }) {
            // The observers are registered for this sign-in object only, so notices from other
            // sign-ins in the process are not recorded.
            m_observers.append(NotificationCenter::defaultCenter().addObserver(
                name, QVariant::fromValue(m_signIn.get()),
                [this](const Notification &n) { m_posted.append(n.name); }));
        }
    }
    void TearDown() override
    {
        // The observers capture this, so they must be removed before the fixture is destroyed.
        for (auto token : m_observers)
            NotificationCenter::defaultCenter().removeObserver(token);
    }

    std::shared_ptr<SwitchedReachability::Switch> m_network
        = std::make_shared<SwitchedReachability::Switch>();
    std::unique_ptr<GTMOAuth2SignIn> m_signIn;
    QList<NotificationCenter::ObserverToken> m_observers;
    QStringList m_posted;
};

TEST_F(SignInNetworkWatch, aLastingLossIsAnnouncedOnceAndItsEndAgain)
{
    m_signIn->startSigningIn();
    // The watched host is taken from the authorisation URL.
    EXPECT_EQ(m_network->host, "accounts.example");
    m_network->set(false);
    ASSERT_TRUE(spinUntil([this] { return !m_posted.isEmpty(); }));
    // A second loss report while already lost posts nothing more, as the 50 ms wait shows.
    m_network->set(false);
    spinFor(50);
    EXPECT_EQ(m_posted, QStringList { GTMOAuth2SignIn::NetworkLostNotification });

    // The found notice is checked with no spin, so it is posted at once; the repeated report adds
    // nothing.
    m_network->set(true);
    m_network->set(true);
    EXPECT_EQ(m_posted,
              (QStringList { GTMOAuth2SignIn::NetworkLostNotification,
                             GTMOAuth2SignIn::NetworkFoundNotification }));
}

TEST_F(SignInNetworkWatch, aShortLossIsNotAnnounced)
{
    // With a 60-second timeout, the network comes back before the timer fires, and the pending
    // loss notice is never posted.
    m_signIn->setNetworkLossTimeoutInterval(60);
    m_signIn->startSigningIn();
    m_network->set(false);
    m_network->set(true);
    spinFor(50);
    EXPECT_TRUE(m_posted.isEmpty());
}

TEST_F(SignInNetworkWatch, closingThePageEndsTheWatch)
{
    m_signIn->startSigningIn();
    ASSERT_TRUE(m_network->watching);
    // After closeTheWindow the switch reports that watching has stopped.
    m_signIn->closeTheWindow();
    EXPECT_FALSE(m_network->watching);
}

} // namespace

TEST(HostReachability, aResolvableHostIsReachableAndStoppingSilencesTheWatch)
{
    GTMOAuth2HostReachability reachability;
    QList<bool> reports;
    ASSERT_TRUE(reachability.startWatching(QStringLiteral("127.0.0.1"),
                                           [&](bool reachable) { reports.append(reachable); }));
    // The first report arrives asynchronously after startWatching returns, so the test spins for
    // it.
    ASSERT_TRUE(spinUntil([&] { return !reports.isEmpty(); }));
    EXPECT_TRUE(reports.first());

    // A change of the default route makes it look again, until stopped.
    NotificationCenter::defaultCenter().postNotification(
        QStringLiteral("State:/Network/Global/IPv4"));
    ASSERT_TRUE(spinUntil([&] { return reports.size() == 2; }));
    // After stopWatching, the same notification produces no report within 50 ms.
    reachability.stopWatching();
    NotificationCenter::defaultCenter().postNotification(
        QStringLiteral("State:/Network/Global/IPv4"));
    spinFor(50);
    EXPECT_EQ(reports.size(), 2);
    // An empty host makes startWatching fail.
    EXPECT_FALSE(reachability.startWatching(QString(), [](bool) {}));
}

TEST(HostReachability, itsOwnWatcherLooksAgainWithoutRepeatingTheProgramsNotice)
{
    int notices = 0;
    const auto token = NotificationCenter::defaultCenter().addObserver(
        IXSCNotificationManager::GlobalIPv4Key, {}, [&](const Notification &) { ++notices; });
    // Both watchers take route changes only from feedRouteChanges, so the test decides what each
    // one sees.
    IXSCNotificationManager programWatcher(IXSCNotificationManager::RouteSource::Fed);
    GTMOAuth2HostReachability reachability(IXSCNotificationManager::RouteSource::Fed);
    QList<bool> reports;
    ASSERT_TRUE(reachability.startWatching(QStringLiteral("127.0.0.1"),
                                           [&](bool reachable) { reports.append(reachable); }));
    ASSERT_TRUE(spinUntil([&] { return reports.size() == 1; }));

    // The kernel tells every watcher of one change; only the program's posts.
    const RouteChange route = test::defaultRoute(2, "eth0", "192.168.1.1", 100);
    programWatcher.feedRouteChanges({ route });
    reachability.networkWatcher()->feedRouteChanges({ route });
    // The reachability keeps reporting after its own feed, yet notices stays at one because only
    // programWatcher posts the global notice.
    ASSERT_TRUE(spinUntil([&] { return reports.size() >= 3; }));
    spinFor(50);
    EXPECT_EQ(notices, 1);
    NotificationCenter::defaultCenter().removeObserver(token);
}
