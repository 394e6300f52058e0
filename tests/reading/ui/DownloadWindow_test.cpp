/*
 * Tests the downloads window end to end. A local TestHttpServer serves the files, a
 * DownloadManager writes them into a folder under the test home, and the window's table, context
 * menu, keys and clear button are driven as a user would. The desktop actions (open, reveal and
 * preview) are lambdas that record each request in asked. Tests can therefore check exactly what
 * would have reached the desktop, and in what order, without launching anything.
 * DownloadListModel::rowText and ExtendedTableView's tooltip hook are tested on their own.
 */
#include "platform/ThreadRegistry.h"
#include "platform/UserDefaults.h"
#include "reading/DownloadManager.h"
#include "reading/ui/DownloadListModel.h"
#include "reading/ui/DownloadWindow.h"
#include "reading/ui/ExtendedTableView.h"
#include "tests/common/Screenshot.h"
#include "tests/common/TestSupport.h"
#include "tools/TestHttpServer.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QMenu>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>

using namespace tavik;
using tavik::test::spinUntil;

// Sizes use steps of 1024 with one decimal. Received 1048576 of 3*1048576 shows "1.0 of 3.0 MB".
// An expected size of -1 shows only the received amount. A done item shows its size, and in this
// row 1048576 bytes appear as "1024.0 KB".
TEST(DownloadListModel, rowTextIsTheNameAndTheSizeOrProgress)
{
    const struct
    {
        int state;
        qint64 expected;
        qint64 received;
        const char *text;
    } cases[] = {
        { DownloadItem::Downloading, 3 * 1048576, 1048576, "show.mp3\n1.0 of 3.0 MB" },
        { DownloadItem::Downloading, -1, 2048, "show.mp3\n2.0 KB" },
        { DownloadItem::Done, 0, 1048576, "show.mp3\n1024.0 KB" },
        // Items that neither run nor are done show the name alone.
        { DownloadItem::Created, 0, 0, "show.mp3" },
        { DownloadItem::Failed, 100, 50, "show.mp3" },
    };
    for (const auto &c : cases) {
        DownloadItem item;
        // The full path is set, but the row shows only the file name.
        item.setFilename(QStringLiteral("/home/u/Desktop/show.mp3"));
        item.setExpectedSize(c.expected);
        item.setSize(c.received);
        item.setState(c.state);
        EXPECT_EQ(DownloadListModel::rowText(item), QString::fromUtf8(c.text)) << c.state;
    }
}

namespace {

// Filler body whose only job is to have the requested length.
QByteArray content(qsizetype size)
{
    return QByteArray(size, 'x');
}

class DownloadWindowTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        folder = test::testHome() + QStringLiteral("/downloads");
        ASSERT_TRUE(QDir().mkpath(folder));
        // Stored before any download starts, so the manager's full paths point into this folder.
        UserDefaults::standardUserDefaults().setString(DownloadManager::DownloadFolderKey, folder);
        manager.setIdleTimeouts(2, 2);
        DownloadWindow::Desktop desktop;
        desktop.openFile = [this](const QString &path) { asked << "open " + path; };
        desktop.showInFileManager = [this](const QString &path) { asked << "reveal " + path; };
        desktop.togglePreview = [this](const QString &path) { asked << "preview " + path; };
        // Every desktop callback is filled in before the window is constructed with them.
        window = std::make_unique<DownloadWindow>(manager, desktop);
        window->show();
    }

    // Adds the route first, then starts a download named after the path without its leading slash,
    // so "/slow.mp3" is saved as slow.mp3 in the folder. A null result means the manager refused
    // the download.
    DownloadItemPtr download(const QByteArray &path, const TestHttpResponse &response)
    {
        server.route("GET", path, response);
        return manager.downloadFile(manager.fullDownloadPath(QString::fromLatin1(path.mid(1))),
                                    server.url(path).toString());
    }
    QString rowText(int row) const
    {
        return window->table()->model()->index(row, 0).data().toString();
    }
    int selectedRow() const
    {
        const QModelIndexList rows = window->table()->selectionModel()->selectedRows();
        // Returns -1 when no row is selected, so a test can tell "nothing" apart from row 0.
        return rows.isEmpty() ? -1 : rows.first().row();
    }
    // Triggers the action with this visible text, as choosing it would. A missing item is reported
    // as a test failure rather than passing silently.
    void runMenuItem(const QString &text)
    {
        for (QAction *action : window->menu()->actions()) {
            if (action->text() == text) {
                action->trigger();
                return;
            }
        }
        ADD_FAILURE() << "no menu item " << text.toStdString();
    }

    TestHttpServer server;
    QString folder;
    // Built from the same shared defaults in which SetUp later stores the download folder.
    DownloadManager manager { UserDefaults::standardUserDefaults() };
    std::unique_ptr<DownloadWindow> window;
    QStringList asked;
};

} // namespace

TEST_F(DownloadWindowTest, aRunningDownloadShowsProgressAndCancellingItLeavesNothing)
{
    // The transfer comes a little at a time and stops short of its last
    // byte until it is cancelled: the row shows it running for as long as
    // the test looks, however slowly the window comes round to it.
    const auto cancelled = std::make_shared<std::atomic<bool>>(false);
    TestHttpResponse slow = TestHttpResponse::text(200, content(4000), "audio/mpeg");
    slow.delivery = TestHttpResponse::Delivery::Trickle;
    slow.trickleIntervalMs = 20;
    slow.trickleBytes = 100;
    // The server holds the last byte until this returns true, so the download cannot finish before
    // the test cancels it. The shared atomic lets the server's thread see the store made on the
    // test thread.
    slow.lastByteHeldUntil = [cancelled] { return cancelled->load(); };
    const DownloadItemPtr item = download("/slow.mp3", slow);
    ASSERT_TRUE(item);
    // Waits for the first bytes so the row checks below do not race the start of the transfer.
    ASSERT_TRUE(spinUntil([&] { return item->size() > 0; }));
    // The new row is selected; its second line follows the transfer.
    EXPECT_EQ(window->table()->model()->rowCount(), 1);
    EXPECT_EQ(selectedRow(), 0);
    // 4000 bytes show as 3.9 KB (4000 / 1024 ≈ 3.906). The " of" form appears once both the
    // expected and received sizes are known.
    ASSERT_TRUE(spinUntil([&] { return rowText(0).contains(QStringLiteral(" of 3.9 KB")); }));
    EXPECT_TRUE(rowText(0).startsWith(QStringLiteral("slow.mp3\n")));
    EXPECT_TRUE(window->clearButton()->isEnabled());

    // A running item can be neither opened nor revealed nor previewed.
    runMenuItem(QStringLiteral("Open"));
    runMenuItem(QStringLiteral("Show in File Manager"));
    runMenuItem(QStringLiteral("Preview"));
    EXPECT_TRUE(asked.isEmpty());

    // Cancel comes before the held byte is released, so the transfer is cancelled while still
    // incomplete. The row and the active count drop at once, while removing the partial file is
    // left to the worker.
    runMenuItem(QStringLiteral("Cancel"));
    cancelled->store(true);
    EXPECT_EQ(window->table()->model()->rowCount(), 0);
    EXPECT_EQ(manager.activeDownloads(), 0);
    EXPECT_FALSE(window->clearButton()->isEnabled());
    // The transfer's worker sees the cancel at its next step and removes
    // what it wrote before it ends.
    ASSERT_TRUE(spinUntil([] { return ThreadRegistry::instance().threadCount() == 0; }));
    // Hidden files are listed too, so a leftover partial file of any name would fail this check.
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(DownloadWindowTest, aFinishedDownloadOpensRevealsPreviewsAndIsCleared)
{
    const DownloadItemPtr done
        = download("/notes.pdf", TestHttpResponse::text(200, content(3000), "application/pdf"));
    ASSERT_TRUE(done);
    ASSERT_TRUE(spinUntil([&] { return done->state() == DownloadItem::Done; }));
    // A 404 response makes the item fail. The failed item stays listed, showing its name alone.
    server.route("GET", "/gone.zip", TestHttpResponse::text(404, "no", "text/plain"));
    const DownloadItemPtr failed = manager.downloadFile(
        manager.fullDownloadPath(QStringLiteral("gone.zip")), server.url("/gone.zip").toString());
    ASSERT_TRUE(failed);
    ASSERT_TRUE(spinUntil([&] { return failed->state() == DownloadItem::Failed; }));
    ASSERT_EQ(window->table()->model()->rowCount(), 2);
    // 3000 bytes show as 2.9 KB, and there is no " of" part because the item is done.
    EXPECT_EQ(rowText(0), QStringLiteral("notes.pdf\n2.9 KB"));
    EXPECT_EQ(rowText(1), QStringLiteral("gone.zip"));

    QStringList menu;
    for (QAction *action : window->menu()->actions())
        menu << action->text();
    EXPECT_EQ(
        menu,
        (QStringList { "Open", "Preview", "Show in File Manager", "Remove From List", "Cancel" }));

    // The failed row: nothing reaches the desktop, and "Cancel" drops it.
    window->table()->selectRow(1);
    // Space on the failed row asks for nothing, and neither does Open. Only a finished item
    // reaches the desktop.
    QTest::keyClick(window->table(), Qt::Key_Space);
    runMenuItem(QStringLiteral("Open"));
    EXPECT_TRUE(asked.isEmpty());

    window->table()->selectRow(0);
    const QRect rowRect = window->table()->visualRect(window->table()->model()->index(0, 0));
    // An item view takes a double click as the second press on a row.
    QTest::mouseClick(window->table()->viewport(), Qt::LeftButton, {}, rowRect.center());
    // The single click before this makes row 0 current, so the open that the double click triggers
    // goes to notes.pdf.
    QTest::mouseDClick(window->table()->viewport(), Qt::LeftButton, {}, rowRect.center());
    runMenuItem(QStringLiteral("Show in File Manager"));
    QTest::keyClick(window->table(), Qt::Key_Space);
    const QString path = done->filename();
    // The order follows the steps above: open from the double click, reveal from the menu, and
    // preview from the space key.
    EXPECT_EQ(asked, (QStringList { "open " + path, "reveal " + path, "preview " + path }));
    test::saveScreenshot(window.get(), QStringLiteral("downloads-window"));

    // The menu takes the row under the mouse.
    window->table()->selectRow(1);
    // A non-null result means a menu was given. The selection check then shows that the row under
    // the point, row 0, replaced row 1.
    EXPECT_TRUE(window->table()->menuForEvent(rowRect.center()));
    EXPECT_EQ(selectedRow(), 0);

    window->clearList();
    EXPECT_EQ(window->table()->model()->rowCount(), 0);
    EXPECT_TRUE(QFile::exists(path)) << "clearing the list keeps the files";
    // Once the list is cleared, no row lies under the point, so no menu is given.
    EXPECT_FALSE(window->table()->menuForEvent(rowRect.center()));
}

// Remove From List takes the item out of the manager's list as well as out of the table, and
// leaves the downloaded file in place.
TEST_F(DownloadWindowTest, removingARowKeepsItsFile)
{
    const DownloadItemPtr done
        = download("/a.txt", TestHttpResponse::text(200, "hello", "text/plain"));
    ASSERT_TRUE(done);
    ASSERT_TRUE(spinUntil([&] { return done->state() == DownloadItem::Done; }));
    window->table()->selectRow(0);
    runMenuItem(QStringLiteral("Remove From List"));
    EXPECT_TRUE(manager.downloadsList().isEmpty());
    EXPECT_EQ(window->table()->model()->rowCount(), 0);
    EXPECT_TRUE(QFile::exists(done->filename()));
}

TEST(ExtendedTableView, cellToolTipsOnlyWhenItsOwnerAsks)
{
    QStandardItemModel model(2, 2);
    ExtendedTableView table;
    table.setModel(&model);
    table.resize(300, 200);
    table.show();
    bool wanted = false;
    // The first callback decides whether any tooltip shows at all, and the second gives the text
    // for a column and then a row. The other two callbacks are left null.
    table.setDelegate(
        { [&] { return wanted; },
          [](int column, int row) { return QStringLiteral("<b>%1</b>,%2").arg(column).arg(row); },
          nullptr, nullptr });
    const QPoint cell = table.visualRect(model.index(1, 1)).center();
    // Sends a ToolTip help event straight to the viewport, as hovering would, then reads back
    // whatever text the tooltip shows.
    const auto hover = [&] {
        QHelpEvent event(QEvent::ToolTip, cell, table.viewport()->mapToGlobal(cell));
        QApplication::sendEvent(table.viewport(), &event);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(hover(), QString());
    // From here on, hovering cell (1, 1) asks the delegate, whose text is "<b>1</b>,1".
    wanted = true;
    // Shown as written, never as markup.
    EXPECT_EQ(hover(), Qt::convertFromPlainText(QStringLiteral("<b>1</b>,1")));
    // Hides the tooltip so that it does not stay visible for later tests.
    QToolTip::hideText();
}
