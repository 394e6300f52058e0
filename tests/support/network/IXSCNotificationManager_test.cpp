/*
 * Tests which Global IPv4 notifications IXSCNotificationManager posts, whether it is fed routes by
 * hand or reads the kernel: on which thread, with what object and userInfo, what it logs, and what
 * it leaves behind. The NetworkNotifications fixture keeps one observer on the default
 * notification center for the whole test. It stores each notification with the thread it came on
 * under a mutex, because deliveries can come from a worker thread. Most tests feed changes, then
 * wait until the manager has handled them before reading what arrived.
 */
#include "platform/NotificationCenter.h"
#include "support/logging/DDLog.h"
#include "support/logging/DDLogMessage.h"
#include "support/logging/DDLogger.h"
#include "support/network/IXSCNotificationManager.h"
#include "tests/common/TestSupport.h"
#include "tests/support/network/RouteFixtures.h"

#include <QDir>
#include <QMutex>
#include <QThread>
#include <gtest/gtest.h>
#include <thread>

using namespace tavik;
using namespace tavik::test;

namespace {

const RouteChange wiredRoute = defaultRoute(2, "eth0", "192.168.1.1", 100);

struct Received
{
    Notification notification;
    QThread *thread;
};

// Records every "State:/Network/Global/IPv4" notification and the thread it
// arrived on.
class NetworkNotifications : public testing::Test
{
protected:
    NetworkNotifications()
    {
        // The observer is added before any manager exists and stays until the destructor, so every
        // post made during the test is recorded.
        m_token = NotificationCenter::defaultCenter().addObserver(
            IXSCNotificationManager::GlobalIPv4Key, {}, [this](const Notification &n) {
                QMutexLocker lock(&m_mutex);
                m_received.append({ n, QThread::currentThread() });
            });
    }
    // Removing the observer keeps the center from calling a lambda that captures the destroyed
    // fixture.
    ~NetworkNotifications() override
    {
        NotificationCenter::defaultCenter().removeObserver(m_token);
    }

    // Returns a copy taken under the lock, so callers can read it while deliveries continue.
    QList<Received> received()
    {
        QMutexLocker lock(&m_mutex);
        return m_received;
    }

    // Fed changes travel through the manager's event loop; a call queued
    // behind them runs once they all have been handled.
    static void waitUntilHandled(IXSCNotificationManager &manager)
    {
        bool handled = false;
        QMetaObject::invokeMethod(
            &manager, [&] { handled = true; }, Qt::QueuedConnection);
        // A fatal assertion here only leaves this helper; the calling test goes on after a
        // timeout.
        ASSERT_TRUE(spinUntil([&] { return handled; }));
    }

private:
    QMutex m_mutex;
    QList<Received> m_received;
    NotificationCenter::ObserverToken m_token = 0;
};

// feedRouteChanges is called from a plain std::thread, yet the post arrives on the test thread
// that created the manager. It carries the manager as its object and the interface and router as
// userInfo.
TEST_F(NetworkNotifications, postsTheNewStateOnTheCreatingThreadWithTheManagerAsObject)
{
    IXSCNotificationManager manager(IXSCNotificationManager::RouteSource::Fed);
    manager.setObservedKeys({ IXSCNotificationManager::GlobalIPv4Key }, {});

    std::thread elsewhere([&] { manager.feedRouteChanges({ wiredRoute }); });
    // Joining first means the feeding thread is gone before the post can arrive, so it cannot be
    // the thread that delivers it.
    elsewhere.join();
    ASSERT_TRUE(spinUntil([&] { return !received().isEmpty(); }));

    const Received first = received().first();
    EXPECT_EQ(first.thread, QThread::currentThread());
    EXPECT_EQ(first.notification.object.value<IXSCNotificationManager *>(), &manager);
    const QVariantMap expected { { "PrimaryInterface", "eth0" }, { "Router", "192.168.1.1" } };
    EXPECT_EQ(first.notification.userInfo, expected);
}

TEST_F(NetworkNotifications, lostDefaultRoutePostsNoUserInfoAndRegainedPostsTheState)
{
    IXSCNotificationManager manager(IXSCNotificationManager::RouteSource::Fed);
    manager.setObservedKeys({ IXSCNotificationManager::GlobalIPv4Key }, {});

    // Five changes give four posts. eth0 at 100 wins, and wlan0 at 600 loses and posts nothing.
    // Removing eth0 hands over to wlan0, removing wlan0 leaves no route and posts an empty
    // userInfo, and eth0 comes back.
    manager.feedRouteChanges({ wiredRoute, defaultRoute(3, "wlan0", "10.0.0.1", 600), removed(wiredRoute),
                               removed(defaultRoute(3, "wlan0", "10.0.0.1", 600)), wiredRoute });
    waitUntilHandled(manager);

    const QList<Received> all = received();
    ASSERT_EQ(all.size(), 4); // the second route does not win, so it posts nothing
    EXPECT_EQ(all[1].notification.userInfo.value("PrimaryInterface"), "wlan0");
    EXPECT_TRUE(all[2].notification.userInfo.isEmpty());
    EXPECT_EQ(all[3].notification.userInfo.value("PrimaryInterface"), "eth0");
}

TEST_F(NetworkNotifications, managerOnAWorkerThreadPostsOnThatThread)
{
    QThread worker;
    worker.start();
    auto *context = new QObject;
    context->moveToThread(&worker);
    IXSCNotificationManager *manager = nullptr;
    // Created inside the worker, which makes the worker its owning thread.
    // BlockingQueuedConnection waits for the call, so manager is set before the next line.
    QMetaObject::invokeMethod(
        context,
        [&] { manager = new IXSCNotificationManager(IXSCNotificationManager::RouteSource::Fed); },
        Qt::BlockingQueuedConnection);

    // Fed from the test thread while the manager lives on the worker.
    manager->feedRouteChanges({ wiredRoute });
    ASSERT_TRUE(spinUntil([&] { return !received().isEmpty(); }));
    EXPECT_EQ(received().first().thread, &worker);

    // Deleted on its own thread as well, and while the worker's loop still runs, since the
    // blocking call needs that loop.
    QMetaObject::invokeMethod(
        context, [&] { delete manager; }, Qt::BlockingQueuedConnection);
    context->deleteLater();
    worker.quit();
    worker.wait();
}

TEST_F(NetworkNotifications, aPrivateManagerHandsChangesToItsCallbackAndPostsNothing)
{
    QList<QVariantMap> delivered;
    // With a callback, each state change goes to it in order, a lost route as an empty map, and
    // the center receives nothing.
    IXSCNotificationManager manager(
        IXSCNotificationManager::RouteSource::Fed,
        [&](const QVariantMap &userInfo) { delivered.append(userInfo); });

    manager.feedRouteChanges({ wiredRoute, removed(wiredRoute) });
    waitUntilHandled(manager);
    const QVariantMap expected { { "PrimaryInterface", "eth0" }, { "Router", "192.168.1.1" } };
    EXPECT_EQ(delivered, (QList<QVariantMap> { expected, QVariantMap() }));
    EXPECT_TRUE(received().isEmpty());
}

TEST_F(NetworkNotifications, changesOfAnUnobservedKeyPostNothing)
{
    IXSCNotificationManager manager(IXSCNotificationManager::RouteSource::Fed);
    // The only pattern covers interface keys and not the Global IPv4 key, so route changes give
    // the manager nothing to post.
    manager.setObservedKeys({}, { QStringLiteral("^State:/Network/Interface/") });

    manager.feedRouteChanges({ wiredRoute, removed(wiredRoute) });
    waitUntilHandled(manager);
    EXPECT_TRUE(received().isEmpty());
}

TEST(IXSCNotificationManager, observesWhatTheKeysOrPatternsCover)
{
    // A key is observed when it is listed exactly or matched by a pattern. An invalid pattern such
    // as "(" is dropped without affecting the others.
    const struct
    {
        QStringList keys;
        QStringList regExes;
        bool observed;
    } cases[] = {
        { {}, { ".*" }, true },
        { { "State:/Network/Global/IPv4" }, {}, true },
        { {}, { "^State:/Network/Global/IPv[46]$" }, true },
        { { "State:/Network/Global/IPv6" }, { "^Setup:" }, false },
        { {}, {}, false },
        { {}, { "(", ".*" }, true }, // a refused pattern does not spoil the others
        { {}, { "(" }, false },
    };
    IXSCNotificationManager manager(IXSCNotificationManager::RouteSource::Fed);
    EXPECT_TRUE(manager.isObservingGlobalIPv4()); // init observes every key
    for (const auto &c : cases) {
        manager.setObservedKeys(c.keys, c.regExes);
        EXPECT_EQ(manager.isObservingGlobalIPv4(), c.observed)
            << c.keys.join(',').toStdString() << " / " << c.regExes.join(',').toStdString();
    }
}

TEST(IXSCNotificationManager, onlyTheGlobalIPv4KeyCanBeSupplied)
{
    // Every key other than the Global IPv4 key comes back in input order, the empty string
    // included.
    EXPECT_TRUE(IXSCNotificationManager::keysThatCannotBeObserved({}).isEmpty());
    EXPECT_TRUE(IXSCNotificationManager::keysThatCannotBeObserved({ "State:/Network/Global/IPv4" })
                    .isEmpty());
    EXPECT_EQ(IXSCNotificationManager::keysThatCannotBeObserved(
                  { "State:/Network/Global/IPv4", "State:/Network/Global/DNS", "" }),
              QStringList({ "State:/Network/Global/DNS", "" }));
}

TEST(IXSCNotificationManager, routeWithoutGatewayHasNoRouterInUserInfo)
{
    // A route without a gateway gives only PrimaryInterface. No state gives an empty map, the same
    // empty userInfo that a lost route posts.
    EXPECT_EQ(IXSCNotificationManager::userInfoForState(GlobalIPv4State { "wg0", QString() }),
              QVariantMap({ { "PrimaryInterface", "wg0" } }));
    EXPECT_TRUE(IXSCNotificationManager::userInfoForState(std::nullopt).isEmpty());
}

class CapturingLogger : public DDLogger
{
public:
    // Keeps each message's flag and text under a mutex, so the lines can be read while logging
    // still delivers.
    void logMessage(const DDLogMessage &message) override
    {
        QMutexLocker lock(&m_mutex);
        m_lines.append({ message.logFlag(), message.logMsg() });
    }
    QList<QPair<int, QString>> lines()
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }

private:
    QMutex m_mutex;
    QList<QPair<int, QString>> m_lines;
};

TEST(IXSCNotificationManager, logsKeysItCannotObserve)
{
    auto logger = std::make_shared<CapturingLogger>();
    DDLog::addLogger(logger);
    IXSCNotificationManager manager(IXSCNotificationManager::RouteSource::Fed);
    // Of the three calls, the Global IPv4 key is observable and logs nothing about keys. The DNS
    // key cannot be observed and the unclosed pattern is refused, and each of these two logs the
    // same info line.
    manager.setObservedKeys({ "State:/Network/Global/IPv4" }, {});
    manager.setObservedKeys({ "State:/Network/Global/DNS" }, {});
    manager.setObservedKeys({}, { "[unclosed" });
    // Flushed before the logger is removed, so messages still queued reach it.
    DDLog::flushLog();
    DDLog::removeLogger(logger);

    QList<QPair<int, QString>> aboutKeys;
    for (const auto &line : logger->lines()) {
        // Only the lines about unobservable keys count; anything else the manager logs is ignored.
        if (line.second.contains("desired keys"))
            aboutKeys.append(line);
    }

    const QPair<int, QString> expected {
        LOG_FLAG_INFO,
        "-[IXSCNotificationManager setObservedKeys:regExes:] desired keys could not be observed."
    };
    const QList<QPair<int, QString>> twice { expected, expected };
    EXPECT_EQ(aboutKeys, twice);
}

TEST_F(NetworkNotifications, watchesTheRealRoutingTableAndGoesAwayCleanly)
{
    // Whatever the sandbox allows (a routing socket or none), the
    // kernel-backed manager reads the table through its event loop without
    // posting the starting state as a change, and once destroyed leaves no
    // descriptor behind and delivers nothing that was still queued for it.
    const auto openDescriptors = [] {
        // Each entry is one open descriptor of this process. QDir::System is needed to list
        // entries whose link targets are not ordinary files, such as sockets.
        return QDir(QStringLiteral("/proc/self/fd"))
            .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    };
    { // whatever the event loop opens on first use is not the manager's
        IXSCNotificationManager warmUp;
        spinFor(20);
    }
    spinFor(20);
    const QStringList before = openDescriptors();

    auto manager = std::make_unique<IXSCNotificationManager>();
    manager->setObservedKeys({ IXSCNotificationManager::GlobalIPv4Key }, {});
    EXPECT_TRUE(manager->isObservingGlobalIPv4());
    spinFor(50);
    // A route change queued just before the end must die with the manager.
    manager->feedRouteChanges({ wiredRoute });
    manager.reset();
    spinFor(50);

    EXPECT_EQ(received().size(), 0);
    // The descriptor listing must match the one taken before the manager existed.
    EXPECT_EQ(openDescriptors(), before);
}

} // namespace
