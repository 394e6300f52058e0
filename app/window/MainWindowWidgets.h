#pragma once

#include <QMainWindow>
#include <QPointer>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QSplitter;
class QTabWidget;
class QToolButton;
class QWidget;

namespace tavik {

class GradientView;

// The main window's widgets by the names the rest of the program uses. The
// window is built in code; this is its layout and nothing else.
struct MainWindowWidgets
{
    QPointer<QMainWindow> theWindow;
    QAction *reloadToolbarButton = nullptr;
    QAction *reloadMenuItem = nullptr;
    QAction *toggleFullscreen = nullptr;
    QAction *makeTLarger = nullptr;
    QAction *makeTSmaler = nullptr;
    QAction *quitItem = nullptr;
    QProgressBar *loadingIndi = nullptr;
    QLineEdit *searchField = nullptr;
    QSplitter *sidebarsplitview = nullptr;
    QTabWidget *tabview = nullptr;
    QSplitter *artSplitView = nullptr;
    // The list's place in the article split, and the preview's.
    QWidget *articlesListView = nullptr;
    QWidget *previewArea = nullptr;
    GradientView *gradientBar = nullptr;
    QLabel *articleauthorlabel = nullptr;
    QLabel *articledatelabel = nullptr;
    QToolButton *commentsImg = nullptr;
    QToolButton *annotationsImg = nullptr;
    // The status line that takes the date label's place while work runs.
    QProgressBar *updatingprogress = nullptr;
    QLabel *updatinglabel = nullptr;
    QToolButton *updatingclick = nullptr;

    // Builds the window: toolbar, menus, the sidebar split (the sidebar goes
    // into its first pane later), the tab view with the article split.
    static MainWindowWidgets build();

    // Puts the list and the preview into the article split, the preview under
    // the bar of article labels and status line.
    void placeArticleViews(QWidget *list, QWidget *preview);
    void setSidebar(QWidget *sidebar);
};

} // namespace tavik
