#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QToolButton;

namespace tavik {

struct StatusLineState;

// The caching panel: per operation queue (feeds, images) its text, a
// progress bar that runs while the queue is busy and a pause/resume button.
// A small tool window beside the main window's lower right corner; the
// engine's status decides what it shows and whether it is open.
class CachingPanel : public QWidget
{
    Q_OBJECT

public:
    explicit CachingPanel(QWidget *window);

    // Shows the state; opens or closes the panel as the state says.
    void apply(const StatusLineState &state);

    QLabel *hudCachingFeeds() const { return m_hudCachingFeeds; }
    QLabel *hudCachingImg() const { return m_hudCachingImg; }
    QProgressBar *hudFeedsProgress() const { return m_hudFeedsProgress; }
    QProgressBar *hudImgProgess() const { return m_hudImgProgess; }
    QToolButton *hudStopFeeds() const { return m_hudStopFeeds; }
    QToolButton *hudStopImgs() const { return m_hudStopImgs; }

signals:
    void stopResFeedsClicked();
    void stopResImgsClicked();
    // The user closed the panel with its window's own button.
    void closedByUser();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void placeBesideWindow();
    // Away from the program the panel is put away, and back with it.
    void applicationStateChanged(Qt::ApplicationState state);

    QWidget *m_window;
    QLabel *m_hudCachingFeeds;
    QLabel *m_hudCachingImg;
    QProgressBar *m_hudFeedsProgress;
    QProgressBar *m_hudImgProgess;
    QToolButton *m_hudStopFeeds;
    QToolButton *m_hudStopImgs;
    bool m_applying = false;
    // Whether the state last applied wants the panel open.
    bool m_wanted = false;
    bool m_applicationAway = false;
};

} // namespace tavik
