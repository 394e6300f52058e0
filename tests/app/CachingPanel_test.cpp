#include "app/window/CachingPanel.h"
#include "sync/StatusLineState.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QSignalSpy>
#include <QToolButton>
#include <gtest/gtest.h>

namespace tavik {
namespace {

TEST(CachingPanel, showsEachQueueAndOpensAsTheStateSays)
{
    QMainWindow window;
    window.setGeometry(100, 100, 800, 600);
    CachingPanel panel(&window);
    QSignalSpy feeds(&panel, &CachingPanel::stopResFeedsClicked);
    QSignalSpy images(&panel, &CachingPanel::stopResImgsClicked);

    StatusLineState state;
    state.cachingHUDVisible = true;
    state.hudCachingFeeds = QStringLiteral("Loading articles (3)");
    state.hudFeedsProgress = 1;
    state.hudStopFeedsVisible = true;
    state.hudCachingImg = QStringLiteral("10 / 57");
    state.hudImgProgress = 0;
    state.hudStopImgsImage = QStringLiteral("LoadResume.tif");
    panel.apply(state);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.hudCachingFeeds()->text(), "Loading articles (3)");
    EXPECT_EQ(panel.hudCachingImg()->text(), "10 / 57");
    // Busy runs without a range; idle is an empty bar.
    EXPECT_EQ(panel.hudFeedsProgress()->maximum(), 0);
    EXPECT_EQ(panel.hudImgProgess()->maximum(), 1);
    EXPECT_FALSE(panel.hudStopFeeds()->isHidden());
    EXPECT_TRUE(panel.hudStopImgs()->isHidden());
    EXPECT_FALSE(panel.hudStopFeeds()->icon().isNull());
    EXPECT_EQ(panel.hudStopImgs()->property("imageName").toString(), "LoadResume.tif");

    panel.hudStopFeeds()->click();
    EXPECT_EQ(feeds.count(), 1);
    EXPECT_EQ(images.count(), 0);

    state.cachingHUDVisible = false;
    panel.apply(state);
    EXPECT_FALSE(panel.isVisible());
}

TEST(CachingPanel, closingItTellsTheOwner)
{
    QMainWindow window;
    CachingPanel panel(&window);
    QSignalSpy closed(&panel, &CachingPanel::closedByUser);
    StatusLineState state;
    state.cachingHUDVisible = true;
    panel.apply(state);
    panel.close();
    EXPECT_EQ(closed.count(), 1);
    // Closing it through the state is not the user's doing.
    panel.apply(state);
    state.cachingHUDVisible = false;
    panel.apply(state);
    EXPECT_EQ(closed.count(), 1);
}

// Leaving the program puts the panel away without closing it, so the
// engine's state stays; coming back brings it back.
TEST(CachingPanel, leavingTheProgramHidesItWithoutClosingIt)
{
    QMainWindow window;
    window.setGeometry(100, 100, 800, 600);
    CachingPanel panel(&window);
    QSignalSpy closed(&panel, &CachingPanel::closedByUser);
    StatusLineState state;
    state.cachingHUDVisible = true;
    panel.apply(state);
    ASSERT_TRUE(panel.isVisible());

    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(panel.isVisible());
    // The engine's next status does not bring it back while away.
    panel.apply(state);
    EXPECT_FALSE(panel.isVisible());

    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(closed.count(), 0);

    // Closed by the state while away, it stays closed on the way back.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    state.cachingHUDVisible = false;
    panel.apply(state);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(closed.count(), 0);
}

} // namespace
} // namespace tavik
