/*
 * Builds the main window's widget tree in code and hands back the pointers in a MainWindowWidgets
 * value. build runs first. setSidebar then fills the first pane of the horizontal split, and
 * placeArticleViews fills the vertical article split inside the first tab. The window holds a
 * sidebar | tab-view split, and the Articles tab holds a list | preview split, with the preview
 * sitting under the gradient bar. Each split's first pane keeps a minimum extent and cannot
 * collapse. Object names let other code find widgets by name, for example the toolbar.
 */
#include "app/window/MainWindowWidgets.h"

#include "app/core/WindowLayoutRules.h"
#include "reading/ui/GradientView.h"
#include "reading/ui/ReadingImages.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QProgressBar>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavik {

namespace {

// A divider stops a fixed distance past its pane's minimum: the first pane
// of each split keeps at least that much, the other is not held.
void keepFirstPane(QSplitter *splitter, bool vertical)
{
    // A split with no widgets yet has no first pane to hold.
    QWidget *first = splitter->widget(0);
    if (!first)
        return;
    // A vertical split limits the first pane's height, a horizontal one its width.
    if (vertical)
        first->setMinimumHeight(WindowLayoutRules::MinimumPaneExtent);
    else
        first->setMinimumWidth(WindowLayoutRules::MinimumPaneExtent);
    // Dragging the divider can no longer shrink the first pane to nothing.
    splitter->setCollapsible(0, false);
}

// Creates a small busy bar that starts hidden; callers show it while work runs.
QProgressBar *makeSpinner(QWidget *parent, const QString &name)
{
    auto *spinner = new QProgressBar(parent);
    spinner->setObjectName(name);
    // No range: Qt draws it as busy.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(48, 10);
    spinner->hide();
    return spinner;
}

} // namespace

MainWindowWidgets MainWindowWidgets::build()
{
    MainWindowWidgets w;
    // The window has no parent. Because it is not deleted on close, closing only hides it and the
    // pointers in w stay valid.
    auto *window = new QMainWindow;
    w.theWindow = window;
    window->setObjectName(QStringLiteral("theWindow"));
    window->setWindowTitle(QStringLiteral("Tavik"));
    window->resize(1100, 720);
    window->setAttribute(Qt::WA_DeleteOnClose, false);

    auto *toolbar = window->addToolBar(QApplication::translate("MainWindow", "Toolbar"));
    toolbar->setObjectName(QStringLiteral("toolbar"));
    toolbar->setMovable(false);
    w.reloadToolbarButton = toolbar->addAction(QApplication::translate("MainWindow", "Reload"));
    w.reloadToolbarButton->setObjectName(QStringLiteral("reloadToolbarButton"));
    w.reloadToolbarButton->setToolTip(
        QApplication::translate("MainWindow", "Manually reload items"));
    w.reloadToolbarButton->setIcon(ReadingImages::icon(QStringLiteral("09refresh")));
    // The expanding spacer pushes the spinner and the search field to the toolbar's right end.
    auto *spacer = new QWidget(toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(spacer);
    w.loadingIndi = makeSpinner(toolbar, QStringLiteral("loadingIndi"));
    toolbar->addWidget(w.loadingIndi);
    w.searchField = new QLineEdit(toolbar);
    w.searchField->setObjectName(QStringLiteral("searchField"));
    w.searchField->setClearButtonEnabled(true);
    // The search field keeps a width between 160 and 240 pixels.
    w.searchField->setMinimumWidth(160);
    w.searchField->setMaximumWidth(240);
    toolbar->addWidget(w.searchField);

    QMenu *fileMenu = window->menuBar()->addMenu(QApplication::translate("MainWindow", "&File"));
    w.reloadMenuItem = fileMenu->addAction(QApplication::translate("MainWindow", "Reload"));
    w.reloadMenuItem->setObjectName(QStringLiteral("reloadButtonPressed:"));
    w.reloadMenuItem->setShortcut(QKeySequence::Refresh);
    fileMenu->addSeparator();
    w.quitItem = fileMenu->addAction(QApplication::translate("MainWindow", "Quit Tavik"));
    w.quitItem->setShortcut(QKeySequence::Quit);
    // With QuitRole, Qt may move the item into the platform's application menu.
    w.quitItem->setMenuRole(QAction::QuitRole);
    QMenu *viewMenu = window->menuBar()->addMenu(QApplication::translate("MainWindow", "&View"));
    w.makeTLarger = viewMenu->addAction(QApplication::translate("MainWindow", "Bigger"));
    w.makeTLarger->setShortcut(QKeySequence::ZoomIn);
    w.makeTSmaler = viewMenu->addAction(QApplication::translate("MainWindow", "Smaller"));
    w.makeTSmaler->setShortcut(QKeySequence::ZoomOut);
    viewMenu->addSeparator();
    w.toggleFullscreen
        = viewMenu->addAction(QApplication::translate("MainWindow", "Enter Full Screen"));
    w.toggleFullscreen->setShortcut(QKeySequence::FullScreen);

    // The central split stays empty here; setSidebar adds both of its panes.
    w.sidebarsplitview = new QSplitter(Qt::Horizontal, window);
    w.sidebarsplitview->setObjectName(QStringLiteral("sidebarsplitview"));
    w.sidebarsplitview->setChildrenCollapsible(false);
    window->setCentralWidget(w.sidebarsplitview);

    // The tab view gets no parent yet; setSidebar places it as the split's second pane.
    w.tabview = new QTabWidget;
    w.tabview->setObjectName(QStringLiteral("tabview"));
    w.tabview->setDocumentMode(true);
    w.artSplitView = new QSplitter(Qt::Vertical);
    w.artSplitView->setObjectName(QStringLiteral("artSplitView"));
    w.artSplitView->setHandleWidth(6);
    w.artSplitView->setChildrenCollapsible(false);
    // addTab returns the new tab's index, which is used to set the Articles tab's data.
    const int tab
        = w.tabview->addTab(w.artSplitView, QApplication::translate("MainWindow", "Articles"));
    w.tabview->tabBar()->setTabData(tab, QStringLiteral("1"));
    // One tab needs no tab bar.
    w.tabview->tabBar()->setVisible(false);

    // The bar above the preview: author and date, the comment and annotation
    // buttons, and the status line that takes the date's place.
    w.gradientBar = new GradientView;
    w.gradientBar->setObjectName(QStringLiteral("gradientBar"));
    // Items sit left to right in the order they are added below.
    auto *bar = new QHBoxLayout(w.gradientBar);
    bar->setContentsMargins(8, 3, 8, 3);
    w.articleauthorlabel = new QLabel(w.gradientBar);
    w.articleauthorlabel->setObjectName(QStringLiteral("articleauthorlabel"));
    // Feed and author names come from the service: never markup.
    w.articleauthorlabel->setTextFormat(Qt::PlainText);
    w.articledatelabel = new QLabel(w.gradientBar);
    w.articledatelabel->setObjectName(QStringLiteral("articledatelabel"));
    w.articledatelabel->setTextFormat(Qt::PlainText);
    w.commentsImg = new QToolButton(w.gradientBar);
    w.commentsImg->setObjectName(QStringLiteral("commentsImg"));
    w.commentsImg->hide();
    w.annotationsImg = new QToolButton(w.gradientBar);
    w.annotationsImg->setObjectName(QStringLiteral("annotationsImg"));
    w.annotationsImg->hide();
    w.updatingprogress = makeSpinner(w.gradientBar, QStringLiteral("updatingprogress"));
    w.updatinglabel = new QLabel(w.gradientBar);
    w.updatinglabel->setObjectName(QStringLiteral("updatinglabel"));
    w.updatinglabel->setTextFormat(Qt::PlainText);
    w.updatinglabel->hide();
    w.updatingclick = new QToolButton(w.gradientBar);
    w.updatingclick->setObjectName(QStringLiteral("updatingclick"));
    w.updatingclick->setText(QStringLiteral("\u24d8"));
    w.updatingclick->setAutoRaise(true);
    w.updatingclick->hide();
    // The author label takes stretch 1, so every other item is pushed to the right, with the date
    // always last.
    bar->addWidget(w.articleauthorlabel, 1);
    bar->addWidget(w.commentsImg);
    bar->addWidget(w.annotationsImg);
    bar->addWidget(w.updatingprogress);
    bar->addWidget(w.updatinglabel);
    bar->addWidget(w.updatingclick);
    bar->addWidget(w.articledatelabel);
    return w;
}

// Insert the sidebar at pane 0. On the first call the split then holds only the sidebar (count 1),
// so the tab view is added as pane 1. Later calls find two or more panes and add nothing.
void MainWindowWidgets::setSidebar(QWidget *sidebar)
{
    sidebarsplitview->insertWidget(0, sidebar);
    if (sidebarsplitview->count() < 2)
        sidebarsplitview->addWidget(tabview);
    // On a resize the sidebar keeps its width and the tab view takes the change.
    sidebarsplitview->setStretchFactor(0, 0);
    sidebarsplitview->setStretchFactor(1, 1);
    keepFirstPane(sidebarsplitview, false);
}

// Needs build to have run first, since it uses the gradient bar and the article split made there.
// The list becomes pane 0 and the preview area pane 1.
void MainWindowWidgets::placeArticleViews(QWidget *list, QWidget *preview)
{
    articlesListView = list;
    previewArea = new QWidget;
    previewArea->setObjectName(QStringLiteral("previewArea"));
    auto *column = new QVBoxLayout(previewArea);
    // Zero margins and spacing keep the bar flush against the preview.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(gradientBar);
    column->addWidget(preview, 1);
    artSplitView->addWidget(list);
    artSplitView->addWidget(previewArea);
    artSplitView->setStretchFactor(0, 0);
    artSplitView->setStretchFactor(1, 1);
    // build makes the article split vertical, so the list is held to a minimum height.
    keepFirstPane(artSplitView, artSplitView->orientation() == Qt::Vertical);
}

} // namespace tavik
