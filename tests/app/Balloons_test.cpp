/*
 * Tests the balloon windows: where MAAttachedWindow puts itself, first as a top-level window and
 * then as an overlay in a parent; how WindowFader finishes or replaces a fade; the comment and
 * annotation balloons BalloonWindows hangs off a main window; and the tray pop-up of StatusHud.
 * Expected rectangles are worked out in a y-up frame and turned into Qt's y-down frame through
 * screenReference or the parent's height. The fixtures hand each class a Ports struct of lambdas
 * that read fixture members at call time and record actions in m_calls. Fades end asynchronously,
 * so each wait goes through test::spinUntil, and the visible states are saved as screenshots.
 */
#include "app/balloons/BalloonWindows.h"
#include "app/balloons/MAAttachedWindow.h"
#include "app/balloons/StatusHud.h"
#include "app/balloons/WindowFader.h"
#include "app/core/BalloonRules.h"
#include "data/records/ArtAnnotation.h"
#include "data/records/ArtComment.h"
#include "platform/UserDefaults.h"
#include "tests/common/Screenshot.h"
#include "tests/common/TestSupport.h"

#include <QGuiApplication>
#include <QLabel>
#include <QListView>
#include <QMainWindow>
#include <QScreen>
#include <QStandardItemModel>
#include <QToolButton>
#include <QUrl>
#include <gtest/gtest.h>

namespace tavik {
namespace {

namespace G = AttachedWindowGeometry;

// Flips a Qt y into the y-up frame of the expected rectangles. For a screen whose top is t and
// whose height is h, y' = 2t + h − y, so the point reference − 400 lies 400 up.
double screenReference()
{
    const QRect area = QGuiApplication::primaryScreen()->geometry();
    return 2.0 * area.top() + area.height();
}

TEST(MAAttachedWindow, aScreenBalloonIsPlacedInQtsFrame)
{
    auto *view = new QWidget;
    view->resize(100, 50);
    const double reference = screenReference();
    // Below with distance 4: the balloon is centred on x, so its left edge is 500 − 104/2 = 448.
    // Its top edge lies 4 under the point, at y-up 400 − 4 = 396, which gives a Qt top of
    // reference − 396 and a y-up bottom of 396 − 70 = 326.
    MAAttachedWindow *balloon = MAAttachedWindow::initWithView(
        view, MAAttachedWindow::screenPoint(QPoint(500, int(reference) - 400)), nullptr, G::Below,
        4.0);
    ASSERT_NE(balloon, nullptr);
    EXPECT_TRUE(balloon->isWindow());
    // y-up (448, 326, 104, 70): the arrow on top, the view under it.
    EXPECT_EQ(balloon->geometry(), QRect(448, int(reference) - 396, 104, 70));
    // A margin of 2 on each side gives the width 104. The 18 above the view are the 16 of the
    // arrow plus the margin, so the height is 50 + 2 + 2 + 16 = 70.
    EXPECT_EQ(view->geometry(), QRect(2, 18, 100, 50));
    EXPECT_EQ(view->window(), balloon);

    // The view outlives the balloon: its owner keeps it.
    delete balloon;
    // Deleting the balloon leaves the view without a parent instead of deleting it, so the test
    // deletes the view itself.
    EXPECT_EQ(view->parentWidget(), nullptr);
    delete view;

    // A null view yields no balloon.
    EXPECT_EQ(MAAttachedWindow::initWithView(nullptr, QPointF(1, 1)), nullptr);
}

TEST(MAAttachedWindow, aParentsBalloonIsAnOverlayPlacedFromItsBottomLeft)
{
    QWidget parent;
    parent.resize(600, 400);
    QPalette grey = parent.palette();
    grey.setColor(QPalette::Window, QColor(0x80, 0x90, 0xa0));
    parent.setPalette(grey);
    parent.setAutoFillBackground(true);
    QWidget view;
    view.resize(100, 50);
    auto *label = new QLabel(QStringLiteral("Hello"), &view);
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    label->move(10, 15);
    // With a parent, the point is in the parent's y-up frame, 22 up from its bottom edge. Reaching
    // left keeps the arrow 18 in from the right edge, so the left edge is 450 + 18 − 104 = 364.
    MAAttachedWindow *balloon = MAAttachedWindow::initWithView(&view, QPointF(450, 22), &parent,
                                                               G::AboveReachingLeft, 4.0);
    ASSERT_NE(balloon, nullptr);
    // With a parent, the balloon is a child overlay and not a window.
    EXPECT_FALSE(balloon->isWindow());
    // y-up (364, 26): 400 − 26 − 70 from the top.
    EXPECT_EQ(balloon->geometry(), QRect(364, 304, 104, 70));
    // The arrow hangs below the view here, so the view sits at the plain margin.
    EXPECT_EQ(view.geometry(), QRect(2, 2, 100, 50));

    // A margin change resizes around the view; the window does not move its
    // arrow off the point.
    balloon->setViewMargin(6);
    // Margin 6 gives a width of 100 + 12 and a height of 50 + 12 + 16. The right edge stays at 450
    // + 18 and the bottom at 26 up, so only the left and top edges move.
    EXPECT_EQ(balloon->geometry(), QRect(450 - 112 + 18, 400 - 26 - 78, 112, 78));
    balloon->setViewMargin(2);

    parent.show();
    // The parent is shown before the balloon is ordered front, so the overlay is on screen for the
    // screenshot; the test expects a non-empty result.
    balloon->makeKeyAndOrderFront();
    EXPECT_FALSE(test::saveScreenshot(&parent, QStringLiteral("attached-window")).isEmpty());
    delete balloon;
}

TEST(WindowFader, fadesToTheEndThenTellsOnce)
{
    QWidget parent;
    QWidget view;
    view.resize(40, 20);
    QPointer<MAAttachedWindow> balloon
        = MAAttachedWindow::initWithView(&view, QPointF(100, 100), &parent, G::Below, 0.0);
    // Starting at alpha 0 gives the fade-in the full range to cover.
    balloon->setAlphaValue(0.0);
    WindowFader fader(BalloonRules::BalloonFadeStep);
    int shown = 0;
    // The callback runs once the alpha reaches 1.0, and after that the fader is no longer running.
    fader.fadeIn(balloon, [&] { ++shown; });
    ASSERT_TRUE(test::spinUntil([&] { return shown > 0; }, 10000));
    EXPECT_EQ(balloon->alphaValue(), 1.0);
    EXPECT_FALSE(fader.isRunning());

    // A new fade replaces the running one: the first never tells.
    int firstGone = 0;
    int secondGone = 0;
    fader.fadeOut(balloon, [&] { ++firstGone; });
    // This call comes before the first fade-out ends, so only its own callback runs.
    fader.fadeOut(balloon, [&] { ++secondGone; });
    ASSERT_TRUE(test::spinUntil([&] { return secondGone > 0; }, 10000));
    EXPECT_EQ(firstGone, 0);
    EXPECT_EQ(balloon->alphaValue(), 0.0);

    // The window going away mid-fade stops the timer.
    fader.fadeIn(balloon, [&] { ++shown; });
    // The fader stops by itself once the window is deleted, and the fade-in's callback never runs,
    // which leaves shown at 1.
    delete balloon;
    ASSERT_TRUE(test::spinUntil([&] { return !fader.isRunning(); }, 10000));
    EXPECT_EQ(shown, 1);
}

// Three comments: a long first one whose row wraps taller than the third, one whose text holds
// markup, and one with an empty author.
ArticlePtr articleWithNotes()
{
    auto article = Article::createDetached();
    article->setTitle(QStringLiteral("An article"));
    article->setComments({
        std::make_shared<ArtComment>(QStringLiteral("A first comment, long enough to wrap over "
                                                    "more than one line of the balloon's rows."),
                                     QStringLiteral("c1"), QStringLiteral("Ann"),
                                     QStringLiteral("u1")),
        std::make_shared<ArtComment>(QStringLiteral("<b>Not bold</b>, a reply."),
                                     QStringLiteral("c2"), QStringLiteral("Bob"),
                                     QStringLiteral("u2")),
        std::make_shared<ArtComment>(QStringLiteral("And a third."), QStringLiteral("c3"),
                                     QString(), QStringLiteral("u3")),
    });
    return article;
}

class BalloonWindowsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_window.resize(900, 600);
        m_window.setCentralWidget(new QWidget);
        m_window.centralWidget()->setStyleSheet(QStringLiteral("background: #f4f4f4;"));
        m_window.show();
        BalloonWindows::Ports ports;
        ports.mainWindow = &m_window;
        // The selection is read at each call, so a test may set m_selected after SetUp.
        ports.selectedArticle = [this] { return m_selected; };
        m_balloons = std::make_unique<BalloonWindows>(std::move(ports));
    }

    // Declared before m_balloons, so the balloons are destroyed before the window they attach to.
    QMainWindow m_window;
    ArticlePtr m_selected;
    std::unique_ptr<BalloonWindows> m_balloons;
};

TEST_F(BalloonWindowsTest, theShowActionFadesTheBalloonInThenOut)
{
    m_selected = articleWithNotes();
    m_balloons->showCommentWindow();
    QPointer<MAAttachedWindow> balloon = m_balloons->commentsWindow();
    ASSERT_NE(balloon, nullptr);
    EXPECT_EQ(balloon->parentWindow(), &m_window);
    EXPECT_EQ(balloon->side(), G::AboveReachingLeft);
    EXPECT_EQ(m_balloons->commentsTable()->model()->rowCount(), 3);
    ASSERT_NE(m_balloons->commentsWindowViewCloseWindowButton(), nullptr);
    // The arrow touches 125 from the right edge, 22 up from the bottom,
    // 4 away: the balloon reaches left and starts 26 above the bottom.
    const QRect placed = balloon->geometry();
    EXPECT_EQ(placed.bottom() + 1, m_window.height() - 26);
    EXPECT_EQ(placed.right() + 1, m_window.width() - 125 + 18);
    // The close button sits in the upper right corner, its top edge 1 below
    // the content's top.
    const QWidget *content = balloon->view();
    EXPECT_EQ(m_balloons->commentsWindowViewCloseWindowButton()->geometry(),
              QRect(content->width() - 22, 1, 20, 20));
    // The fade-in ends at alpha 1.0, and the screenshot is taken only after that.
    ASSERT_TRUE(test::spinUntil([&] { return balloon->alphaValue() == 1.0; }, 10000));
    EXPECT_FALSE(test::saveScreenshot(&m_window, QStringLiteral("comments-balloon")).isEmpty());

    // The annotations' balloon is a second one, further left.
    m_selected->setAnnotations({ std::make_shared<ArtAnnotation>(
        QStringLiteral("A note of mine."), QStringLiteral("Me"), QStringLiteral("u0")) });
    // Its arrow is 150 from the right edge instead of 125, so with the same 18 its right edge lies
    // 25 further left.
    m_balloons->showAnnotationsWindow();
    ASSERT_NE(m_balloons->annotationsWindow(), nullptr);
    EXPECT_EQ(m_balloons->annotationsWindow()->geometry().right() + 1, m_window.width() - 150 + 18);

    // Showing an open comments balloon again closes it. It fades out and is deleted, the QPointer
    // goes null, and both accessors return null.
    m_balloons->showCommentWindow();
    ASSERT_TRUE(test::spinUntil([&] { return balloon.isNull(); }, 10000));
    EXPECT_EQ(m_balloons->commentsWindow(), nullptr);
    EXPECT_EQ(m_balloons->commentsWindowViewCloseWindowButton(), nullptr);

    // The close button fades the other one out.
    QToolButton *close = m_balloons->annotationsWindowViewCloseWindowButton();
    ASSERT_NE(close, nullptr);
    close->click();
    ASSERT_TRUE(test::spinUntil([&] { return m_balloons->annotationsWindow() == nullptr; }, 10000));
}

TEST_F(BalloonWindowsTest, contentHeightFollowsTheRowsUpToAShareOfTheWindow)
{
    // Without comments: 10 points of content.
    m_selected = Article::createDetached();
    m_balloons->showCommentWindow();
    ASSERT_NE(m_balloons->commentsWindow(), nullptr);
    // With no rows the content is 10 points high; each of the three rows below adds more than 20.
    EXPECT_EQ(m_balloons->commentsWindow()->view()->height(), 10);
    // The balloon fades out, and the test waits until it is gone before showing it again.
    m_balloons->closecomwindow();
    ASSERT_TRUE(test::spinUntil([&] { return m_balloons->commentsWindow() == nullptr; }, 10000));

    // Rows grow with their text; many rows stop at 0.44 of the window.
    m_selected = articleWithNotes();
    m_balloons->showCommentWindow();
    const int three = m_balloons->commentsWindow()->view()->height();
    EXPECT_GT(three, 3 * 20 + 10);
    // 0.44 × 600 = 264 is the cap for the window's height of 600.
    EXPECT_LT(three, int(0.44 * 600));
    const QListView *table = m_balloons->commentsTable();
    // The wrapping first comment makes row 0 taller than the one-line third.
    EXPECT_GT(table->sizeHintForRow(0), table->sizeHintForRow(2));
    m_balloons->closecomwindow();
    ASSERT_TRUE(test::spinUntil([&] { return m_balloons->commentsWindow() == nullptr; }, 10000));

    QList<ArtCommentPtr> many;
    for (int i = 0; i < 40; ++i)
        many.append(std::make_shared<ArtComment>(QStringLiteral("Comment %1").arg(i),
                                                 QString::number(i), QStringLiteral("Someone"),
                                                 QString()));
    m_selected->setComments(many);
    m_balloons->showCommentWindow();
    // Forty rows pass the cap, so the height is exactly 264.
    EXPECT_EQ(m_balloons->commentsWindow()->view()->height(), int(0.44 * 600));
}

class StatusHudTest : public testing::Test
{
protected:
    void SetUp() override
    {
        StatusHud::Ports ports;
        // Read at call time: the loop further down raises m_numberOfUnread between clicks.
        ports.numberOfUnread = [this] { return m_numberOfUnread; };
        ports.unreadCountFromDatabase = [] { return 1234; };
        // Each action port appends a line to m_calls, so tests can check the exact order of the
        // calls.
        ports.markItemAsRead = [this](const ArticlePtr &a) { m_calls << "read " + a->title(); };
        ports.markItemAsClicked
            = [this](const ArticlePtr &a) { m_calls << "clicked " + a->title(); };
        ports.openLink = [this](const QUrl &url) { m_calls << "open " + url.toString(); };
        ports.showMainWindow = [this] { m_calls << QStringLiteral("show"); };
        m_hud = std::make_unique<StatusHud>(std::move(ports));
        QList<ArticlePtr> latest;
        for (const char *title : { "First", "Second", "Third" }) {
            auto article = Article::createDetached();
            article->setTitle(QString::fromLatin1(title));
            article->setFeed(QStringLiteral("A feed"));
            article->setLinkurl(QStringLiteral("https://example.org/") + article->title());
            latest.append(article);
        }
        m_hud->setLatestUnreadArticles(latest);
    }

    void middleClick()
    {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // A point near the top right of the available screen, like a tray placed there. With true
        // the pop-up gets an arrow to it; with false it gets none.
        m_hud->statusItemMiddleClicked(QPoint(screen.right() - 40, screen.top() + 2), true);
    }

    int m_numberOfUnread = 12;
    QStringList m_calls;
    std::unique_ptr<StatusHud> m_hud;
};

TEST_F(StatusHudTest, aMiddleClickOpensThePopUpAndTheNextFadesItOut)
{
    // Nothing pending: nothing opens.
    m_hud->handleSingleClick();
    EXPECT_EQ(m_hud->attachedWindow(), nullptr);

    middleClick();
    QPointer<MAAttachedWindow> hud = m_hud->attachedWindow();
    ASSERT_NE(hud, nullptr);
    // The middle click leaves lastMouseDown at 0.
    EXPECT_EQ(m_hud->lastMouseDown(), 0.0);
    EXPECT_TRUE(hud->isWindow());
    EXPECT_TRUE(hud->hasArrow());
    // A tray at the top right: below the point, reaching left.
    EXPECT_EQ(hud->side(), G::BelowReachingLeft);
    EXPECT_EQ(m_hud->attachedWindowUnread()->text(), QStringLiteral("12 unread"));
    EXPECT_EQ(m_hud->attachedTable()->model()->rowCount(), 3);
    ASSERT_TRUE(test::spinUntil([&] { return hud->alphaValue() == 1.0; }, 10000));
    // The screenshot is of the pop-up window itself.
    EXPECT_FALSE(test::saveScreenshot(hud, QStringLiteral("tray-pop-up")).isEmpty());

    // A second middle click while the pop-up is open fades it out and deletes it.
    middleClick();
    ASSERT_TRUE(test::spinUntil([&] { return hud.isNull(); }, 10000));
    EXPECT_EQ(m_hud->attachedWindow(), nullptr);

    // Large counts: the database's count, and a cap.
    for (const auto &[count, label] :
         { std::pair { 1500, "1234 unread" }, std::pair { 40000, "1000 unread" } }) {
        // At 12 the running count is shown. At 1500 the label shows the database's 1234 instead,
        // and at 40000 it reads 1000.
        m_numberOfUnread = count;
        middleClick();
        ASSERT_NE(m_hud->attachedWindow(), nullptr);
        EXPECT_EQ(m_hud->attachedWindowUnread()->text(), QString::fromLatin1(label));
        // The pop-up is closed through its button between rounds, so each middle click opens a
        // fresh one.
        m_hud->closeButton()->click();
        ASSERT_TRUE(test::spinUntil([&] { return m_hud->attachedWindow() == nullptr; }, 10000));
    }
}

TEST_F(StatusHudTest, withoutTheTraysPlaceThePopUpHasNoArrow)
{
    m_hud->statusItemMiddleClicked(QPoint(3, 3), false);
    ASSERT_NE(m_hud->attachedWindow(), nullptr);
    EXPECT_FALSE(m_hud->attachedWindow()->hasArrow());
}

TEST_F(StatusHudTest, aDoubleClickInTheListMarksAndOpensTheArticle)
{
    // These are the shared standard defaults: the openurlsintabs value set here stays set after
    // this test.
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    middleClick();
    QListView *table = m_hud->attachedTable();
    // No row selected: nothing.
    m_hud->attachedTableDoubleAction();
    EXPECT_TRUE(m_calls.isEmpty());

    // With openurlsintabs on, the article is marked read, then clicked, then the main window is
    // shown, and only then is the link opened.
    defaults.setBool(QStringLiteral("openurlsintabs"), true);
    table->setCurrentIndex(table->model()->index(1, 0));
    m_hud->attachedTableDoubleAction();
    EXPECT_EQ(m_calls,
              QStringList(
                  { "read Second", "clicked Second", "show", "open https://example.org/Second" }));

    // Links for the browser leave the window where it is.
    m_calls.clear();
    defaults.setBool(QStringLiteral("openurlsintabs"), false);
    table->setCurrentIndex(table->model()->index(2, 0));
    // The list's own doubleClicked signal leads to the same action as the direct call.
    emit table->doubleClicked(table->currentIndex());
    EXPECT_EQ(m_calls,
              QStringList({ "read Third", "clicked Third", "open https://example.org/Third" }));
}

} // namespace
} // namespace tavik
