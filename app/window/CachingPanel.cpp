/*
 * A tool window that mirrors the engine's StatusLineState. apply copies the texts, progress and
 * button images onto the widgets and shows or hides the panel to match cachingHUDVisible. Three
 * flags tie this together: m_applying keeps closes that happen during apply from being reported by
 * closeEvent, m_wanted remembers the last requested visibility, and m_applicationAway keeps the
 * panel hidden while the application is inactive and brings it back on return if it is still
 * wanted.
 */
#include "app/window/CachingPanel.h"

#include "reading/ui/ReadingImages.h"
#include "sync/StatusLineState.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScopedValueRollback>
#include <QToolButton>

namespace tavik {

namespace {

// 1 busy: no range, so Qt draws it running; 0 idle: an empty bar.
void showProgress(QProgressBar *bar, int value)
{
    // A range of 0..0 makes QProgressBar draw its busy animation, while 0..1 at value 0 draws an
    // empty bar. Any positive value counts as busy.
    if (value > 0)
        bar->setRange(0, 0);
    else {
        bar->setRange(0, 1);
        bar->setValue(0);
    }
}

void showButton(QToolButton *button, bool visible, const QString &imageName)
{
    button->setVisible(visible);
    button->setIcon(ReadingImages::icon(imageName));
    button->setProperty("imageName", imageName);
    // A name starting with "LoadResume" gets the Resume tip; every other name, including an empty
    // one, gets Pause.
    button->setToolTip(imageName.startsWith(QLatin1String("LoadResume"))
                           ? QApplication::translate("CachingPanel", "Resume")
                           : QApplication::translate("CachingPanel", "Pause"));
}

} // namespace

CachingPanel::CachingPanel(QWidget *window)
    : QWidget(window, Qt::Tool)
    , m_window(window)
    , m_hudCachingFeeds(new QLabel(this))
    , m_hudCachingImg(new QLabel(this))
    , m_hudFeedsProgress(new QProgressBar(this))
    , m_hudImgProgess(new QProgressBar(this))
    , m_hudStopFeeds(new QToolButton(this))
    , m_hudStopImgs(new QToolButton(this))
{
    // The status lines name feeds.
    m_hudCachingFeeds->setTextFormat(Qt::PlainText);
    m_hudCachingImg->setTextFormat(Qt::PlainText);
    setObjectName(QStringLiteral("cachingHUD"));
    setWindowTitle(QApplication::translate("CachingPanel", "Activity"));
    m_hudCachingFeeds->setObjectName(QStringLiteral("hudCachingFeeds"));
    m_hudCachingImg->setObjectName(QStringLiteral("hudCachingImg"));
    m_hudFeedsProgress->setObjectName(QStringLiteral("hudFeedsProgress"));
    m_hudImgProgess->setObjectName(QStringLiteral("hudImgProgess"));
    m_hudStopFeeds->setObjectName(QStringLiteral("hudStopFeeds"));
    m_hudStopImgs->setObjectName(QStringLiteral("hudStopImgs"));

    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QApplication::translate("CachingPanel", "Feeds"), this), 0, 0);
    grid->addWidget(m_hudCachingFeeds, 0, 1, 1, 2);
    grid->addWidget(m_hudFeedsProgress, 1, 0, 1, 2);
    grid->addWidget(m_hudStopFeeds, 1, 2);
    grid->addWidget(new QLabel(QApplication::translate("CachingPanel", "Images"), this), 2, 0);
    grid->addWidget(m_hudCachingImg, 2, 1, 1, 2);
    grid->addWidget(m_hudImgProgess, 3, 0, 1, 2);
    grid->addWidget(m_hudStopImgs, 3, 2);
    grid->setColumnStretch(1, 1);
    for (QProgressBar *bar : { m_hudFeedsProgress, m_hudImgProgess }) {
        bar->setTextVisible(false);
        bar->setFixedHeight(10);
        // Both bars start idle and both buttons hidden until the first apply.
        showProgress(bar, 0);
    }
    for (QToolButton *button : { m_hudStopFeeds, m_hudStopImgs }) {
        button->setAutoRaise(true);
        button->hide();
    }
    setFixedWidth(300);

    connect(m_hudStopFeeds, &QToolButton::clicked, this, &CachingPanel::stopResFeedsClicked);
    connect(m_hudStopImgs, &QToolButton::clicked, this, &CachingPanel::stopResImgsClicked);
    // Application activation drives the panel's hiding and its return, in applicationStateChanged.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            &CachingPanel::applicationStateChanged);
}

void CachingPanel::applicationStateChanged(Qt::ApplicationState state)
{
    const bool wasAway = m_applicationAway;
    m_applicationAway = state != Qt::ApplicationActive;
    // Hidden, not closed: a close is the user's and turns the engine's
    // panel state off, while this one comes back with the program.
    if (m_applicationAway) {
        hide();
    } else if (wasAway && m_wanted && !isVisible()) {
        placeBesideWindow();
        show();
    }
}

void CachingPanel::apply(const StatusLineState &state)
{
    // While the flag is true, closeEvent emits nothing. The rollback restores the flag on every
    // return path, including the early one.
    QScopedValueRollback guard(m_applying, true);
    m_hudCachingFeeds->setText(state.hudCachingFeeds);
    m_hudCachingImg->setText(state.hudCachingImg);
    showProgress(m_hudFeedsProgress, state.hudFeedsProgress);
    showProgress(m_hudImgProgess, state.hudImgProgress);
    showButton(m_hudStopFeeds, state.hudStopFeedsVisible, state.hudStopFeedsImage);
    showButton(m_hudStopImgs, state.hudStopImgsVisible, state.hudStopImgsImage);
    // Recorded before the early return, so a state applied while the application is away is
    // honoured when it becomes active again.
    m_wanted = state.cachingHUDVisible;
    // Nothing more happens when the application is away or the visibility already matches. For
    // example, cachingHUDVisible true with the panel shown only refreshes the contents.
    if (m_applicationAway || state.cachingHUDVisible == isVisible())
        return;
    if (state.cachingHUDVisible) {
        placeBesideWindow();
        show();
        raise();
        activateWindow();
    } else {
        hide();
    }
}

void CachingPanel::placeBesideWindow()
{
    // adjustSize runs first so that width() and height() below are the laid-out size.
    adjustSize();
    // Near the window's lower right corner, reaching a little past it.
    const QRect frame = m_window->frameGeometry();
    // For a frame with right edge 1199 and bottom 799, a 300x120 panel lands at x = 1200-300+10 =
    // 910 and y = 800-30-120 = 650. Its right edge is then 10 pixels past the frame's, and its
    // bottom 30 above the frame's.
    move(frame.right() + 1 - width() + 10, frame.bottom() + 1 - 30 - height());
}

void CachingPanel::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    // Closes that happen during apply are not reported; every other close emits closedByUser.
    if (!m_applying)
        emit closedByUser();
}

} // namespace tavik
