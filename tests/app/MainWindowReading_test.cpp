#include "app/sidebar/SidebarView.h"
#include "tests/app/MainWindowFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QTest>
#include <QTreeView>

namespace tavik {
namespace {

// As the platform delivers them: to the widget under the pointer.
void gesture(QWidget *to, Qt::NativeGestureType type, double value)
{
    QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, QPointF(),
                              QPointF(), QPointF(), value, QPointF());
    QApplication::sendEvent(to, &event);
}

// Swipes on the list and the preview move the focus between the sidebar and
// the list, and step through the rows of the one in focus; a pinch on the
// preview changes its text size once per gesture.
TEST_F(MainWindowTest, swipesAndPinchesOnTheWindowActAsTheTrackpadSays)
{
    ASSERT_NO_FATAL_FAILURE(showFirstArticle());
    // Focus is the active window's only.
    QMainWindow *window = m_controller->theWindow();
    window->activateWindow();
    ASSERT_TRUE(spinUntil([&] { return window->isActiveWindow(); }, 10000));
    ArticleListModel &list = m_controller->articlesArrayController();
    ArticlesTableView *table = m_controller->articlesTable();
    QTreeView *sidebar = m_controller->sidebarView();
    PreviewWebview *preview = m_controller->webview();
    const QModelIndex sidebarRow = sidebar->currentIndex();
    ASSERT_TRUE(sidebarRow.isValid());
    const QModelIndex sidebarBelow = sidebar->indexBelow(sidebarRow);
    ASSERT_TRUE(sidebarBelow.isValid());

    // The angle of a swipe names its way: 180 right, 0 left, 90 up, 270 down.
    const struct
    {
        const char *step;
        QWidget *to;
        double angle;
        bool sidebarFocused;
        QModelIndex sidebarCurrent;
        qsizetype listRow;
    } steps[] = {
        { "right: the sidebar", table, 180, true, sidebarRow, 0 },
        { "down: the sidebar's next row", preview, 270, true, sidebarBelow, 0 },
        { "up: back", table, 90, true, sidebarRow, 0 },
        { "left: the list", preview, 0, false, sidebarRow, 0 },
        { "down: the list's next row", preview, 270, false, sidebarRow, 1 },
        { "down again", table, 270, false, sidebarRow, 2 },
        { "up: back a row", preview, 90, false, sidebarRow, 1 },
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.step);
        gesture(step.to, Qt::SwipeNativeGesture, step.angle);
        EXPECT_EQ(sidebar->hasFocus(), step.sidebarFocused);
        EXPECT_EQ(table->hasFocus(), !step.sidebarFocused);
        EXPECT_EQ(sidebar->currentIndex(), step.sidebarCurrent);
        EXPECT_EQ(list.selectedRow(), step.listRow);
    }

    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    const QString sizeKey = QStringLiteral("previewsizefactor");
    const qint64 steps0 = defaults.integerForKey(sizeKey);
    gesture(preview, Qt::ZoomNativeGesture, 0.3);
    gesture(preview, Qt::ZoomNativeGesture, 0.3);
    EXPECT_EQ(defaults.integerForKey(sizeKey), steps0 + 1);
    gesture(preview, Qt::EndNativeGesture, 0);
    gesture(table, Qt::ZoomNativeGesture, -0.3);
    EXPECT_EQ(defaults.integerForKey(sizeKey), steps0);
    gesture(table, Qt::EndNativeGesture, 0);
}

// Moving to the next row with the keyboard hides the likers of the article
// left at once; the next article's own likers still show when they come.
TEST_F(MainWindowTest, theLikersOfTheArticleLeftHideOnADownArrow)
{
    ASSERT_NO_FATAL_FAILURE(showReadingList());
    ArticleListModel &list = m_controller->articlesArrayController();
    QString friendName;
    ASSERT_NO_FATAL_FAILURE(setLikers(0, [](ReaderAccount &account) {
        return QStringList { account.user().userId, account.friends().value(0).userId };
    }));
    ASSERT_NO_FATAL_FAILURE(setLikers(2, [&](ReaderAccount &account) {
        friendName = account.friends().value(0).name;
        return QStringList { account.friends().value(0).userId };
    }));
    ASSERT_FALSE(friendName.isEmpty());

    QMainWindow *window = m_controller->theWindow();
    auto *likersText = window->findChild<QLabel *>(QStringLiteral("likersTextField"));
    auto *likersList = window->findChild<QComboBox *>(QStringLiteral("likersList"));
    ASSERT_NE(likersText, nullptr);
    ASSERT_NE(likersList, nullptr);
    ArticlesTableView *table = m_controller->articlesTable();
    table->selectRow(0);
    ASSERT_TRUE(spinUntil([&] { return likersText->isVisible(); }, 30000));
    EXPECT_EQ(likersText->text(), QStringLiteral("Liked by 2 persons"));

    table->setFocus();
    QTest::keyClick(table, Qt::Key_Down);
    EXPECT_EQ(list.selectedRow(), 1);
    EXPECT_FALSE(likersText->isVisible());
    EXPECT_FALSE(likersList->isVisible());

    QTest::keyClick(table, Qt::Key_Down);
    EXPECT_EQ(list.selectedRow(), 2);
    ASSERT_TRUE(spinUntil([&] { return likersText->isVisible(); }, 30000));
    EXPECT_EQ(likersText->text(), QStringLiteral("Liked by 1 persons"));
    ASSERT_EQ(likersList->count(), 1);
    EXPECT_EQ(likersList->itemText(0), friendName);
}

} // namespace
} // namespace tavik
