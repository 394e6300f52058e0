/*
 * Tests DownloadDesktop::onBus, which gives the download window its desktop actions. Revealing a
 * file and toggling its preview go over D-Bus to the file manager and previewer services when they
 * are on the bus, and otherwise to the opener callback passed in. Each test runs on a private bus
 * where fake services record each call as a string.
 */
#include "app/tabs/DownloadDesktop.h"
#include "tests/app/FakeDesktopServices.h"
#include "tests/app/PrivateBus.h"
#include "tests/common/TestSupport.h"

#include <QDBusConnection>
#include <QUrl>
#include <gtest/gtest.h>

namespace tavik {
namespace {

TEST(DownloadDesktop, theFileManagerAndThePreviewerAreAskedOverTheBus)
{
    test::PrivateBus bus;
    TAVIK_REQUIRE_PRIVATE_BUS(bus);
    // The fakes are registered on one connection, and onBus gets another connection to the same
    // bus.
    QDBusConnection services = bus.connect();
    test::FakeFileManager files;
    test::FakePreviewer previewer;
    ASSERT_TRUE(services.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &files,
                                        QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(services.registerObject(QStringLiteral("/org/gnome/NautilusPreviewer"), &previewer,
                                        QDBusConnection::ExportAllSlots));
    // The service names are claimed only after the objects are registered at their paths.
    ASSERT_TRUE(services.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    ASSERT_TRUE(services.registerService(QStringLiteral("org.gnome.NautilusPreviewer")));

    QStringList opened;
    const DownloadWindow::Desktop desktop
        = DownloadDesktop::onBus(bus.connect(), [&](const QString &path) { opened << path; });
    const QString path = QStringLiteral("/home/u/Desktop/a b.pdf");
    // QUrl percent-encodes the space, so the file name also checks the URI's encoding.
    const QString uri = QUrl::fromLocalFile(path).toString();
    desktop.showInFileManager(path);
    ASSERT_TRUE(test::spinUntil([&] { return !files.calls.isEmpty(); }));
    // The fake joins the URIs with commas and quotes the startup id; the empty quotes mean an
    // empty id was sent.
    EXPECT_EQ(files.calls, QStringList { "ShowItems " + uri + " ''" });

    // The previewer toggles: shown, then closed.
    desktop.togglePreview(path);
    ASSERT_TRUE(test::spinUntil([&] { return previewer.calls.size() == 1; }));
    desktop.togglePreview(path);
    ASSERT_TRUE(test::spinUntil([&] { return previewer.calls.size() == 2; }));
    // ShowFile goes with window id 0 and closeIfShown false, printed as 0; the second toggle sends
    // Close instead.
    EXPECT_EQ(previewer.calls, (QStringList { "ShowFile " + uri + " 0 0", "Close" }));
    // With both services present, the opener callback is never used.
    EXPECT_TRUE(opened.isEmpty());
}

TEST(DownloadDesktop, withoutTheServicesTheFolderOrTheFileOpens)
{
    test::PrivateBus bus;
    TAVIK_REQUIRE_PRIVATE_BUS(bus);
    QStringList opened;
    const DownloadWindow::Desktop desktop
        = DownloadDesktop::onBus(bus.connect(), [&](const QString &path) { opened << path; });
    desktop.showInFileManager(QStringLiteral("/home/u/Desktop/a.pdf"));
    desktop.togglePreview(QStringLiteral("/home/u/Desktop/a.pdf"));
    // Without a file manager the containing folder opens; without a previewer the file itself
    // opens.
    ASSERT_TRUE(test::spinUntil([&] { return opened.size() == 2; }));
    EXPECT_EQ(opened, (QStringList { "/home/u/Desktop", "/home/u/Desktop/a.pdf" }));
    // Without a previewer nothing stays open: the next request opens again.
    desktop.togglePreview(QStringLiteral("/home/u/Desktop/a.pdf"));
    ASSERT_TRUE(test::spinUntil([&] { return opened.size() == 3; }));
}

} // namespace
} // namespace tavik
