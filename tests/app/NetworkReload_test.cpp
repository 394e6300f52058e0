#include "app/window/NetworkReload.h"
#include "platform/NotificationCenter.h"
#include "support/network/IXSCNotificationManager.h"
#include "tests/common/TestSupport.h"

#include <QThread>
#include <gtest/gtest.h>

namespace tavik {
namespace {

TEST(NetworkReload, aBurstOfChangesRefreshesOnceFromTheMainThread)
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    QList<QThread *> postedFrom;
    const auto token = center.addObserver(
        QStringLiteral("fireunreadtimer"), {},
        [&postedFrom](const Notification &) { postedFrom << QThread::currentThread(); });
    NetworkReload reload(QVariant(), 50);
    const QVariantMap up { { QStringLiteral("Router"), QStringLiteral("10.0.0.1") } };

    // Gone: nothing to refresh.
    reload.networkDidChange({ IXSCNotificationManager::GlobalIPv4Key, {}, {} });
    EXPECT_FALSE(reload.isReloadingNetwork());

    // Posted by the watcher's thread, as the watcher does.
    QThread *watcher = QThread::create([&] {
        center.postNotification(IXSCNotificationManager::GlobalIPv4Key, {}, up);
        center.postNotification(IXSCNotificationManager::GlobalIPv4Key, {}, up);
    });
    watcher->start();
    watcher->wait();
    delete watcher;
    EXPECT_TRUE(reload.isReloadingNetwork());
    ASSERT_TRUE(test::spinUntil([&] { return !postedFrom.isEmpty(); }, 5000));
    test::spinUntil([] { return false; }, 200);
    EXPECT_EQ(postedFrom, QList<QThread *> { QThread::currentThread() });
    EXPECT_FALSE(reload.isReloadingNetwork());

    // The next change after the refresh schedules the next one.
    reload.networkDidChange({ IXSCNotificationManager::GlobalIPv4Key, {}, up });
    ASSERT_TRUE(test::spinUntil([&] { return postedFrom.size() == 2; }, 5000));
    center.removeObserver(token);
}

} // namespace
} // namespace tavik
