/*
 * Runs two balloons, comments and annotations, each a Balloon that owns a view holding a list
 * view, its model and a BubbleCell delegate, plus an attached window, a fader and a close button.
 * The show methods collect rows from the selected article and toggle the balloon. An open balloon
 * fades out; a closed one is filled, sized, attached above the main window and faded in. The
 * attached window and close button are deleted when fade-out ends, while the view lives as long as
 * the Balloon and is reused on each opening.
 */
#include "app/balloons/BalloonWindows.h"

#include "app/balloons/BGMyTheme.h"
#include "app/balloons/BubbleCell.h"
#include "app/balloons/CloseBoxButton.h"
#include "app/balloons/MAAttachedWindow.h"
#include "app/balloons/WindowFader.h"
#include "app/core/BalloonRules.h"
#include "data/records/ArtAnnotation.h"
#include "data/records/ArtComment.h"

#include <QListView>
#include <QStandardItemModel>

namespace tavik {

namespace {

constexpr int ViewWidth = 360;
constexpr int CloseButtonSide = 20;
constexpr int CloseButtonTop = 1;
constexpr double PointAboveBottom = 22.0;
constexpr double Distance = 4.0;

} // namespace

struct BalloonWindows::Balloon
{
    // offsetFromRight is the attach point's distance from the main window's right edge: 125 for
    // comments and 150 for annotations.
    Balloon(const QString &name, double offsetFromRight, std::function<void()> closeAction)
        : offset(offsetFromRight)
        , view(std::make_unique<QWidget>())
        , table(new QListView(view.get()))
        , rows(new QStandardItemModel(view.get()))
        , cell(new BubbleCell(view.get()))
        , fader(BalloonRules::BalloonFadeStep)
        , close(std::move(closeAction))
    {
        view->setObjectName(name + QStringLiteral("WindowView"));
        table->setObjectName(name + QStringLiteral("Table"));
        table->setModel(rows);
        table->setItemDelegate(cell);
        table->setFrameShape(QFrame::NoFrame);
        table->setSelectionMode(QAbstractItemView::NoSelection);
        table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // The balloon shows through the table's clear background.
        BGMyTheme::apply(table);
        table->viewport()->setAutoFillBackground(false);
        // The delegate's column is the view width less its side shift: 360 minus
        // BubbleCell::SideShift.
        cell->setFirstColumnWidth(ViewWidth - BubbleCell::SideShift);
        // The height of 10 holds only until toggle sizes the view to its rows.
        view->resize(ViewWidth, 10);
    }

    double offset;
    std::unique_ptr<QWidget> view;
    QListView *table;
    QStandardItemModel *rows;
    BubbleCell *cell;
    QPointer<MAAttachedWindow> window;
    WindowFader fader;
    QPointer<QToolButton> closeButton;
    std::function<void()> close;
};

BalloonWindows::BalloonWindows(Ports ports, QObject *parent)
    : QObject(parent)
    , m_ports(std::move(ports))
    , m_comments(std::make_unique<Balloon>(QStringLiteral("comments"), 125.0,
                                           [this] { closecomwindow(); }))
    , m_annotations(std::make_unique<Balloon>(QStringLiteral("annotations"), 150.0,
                                              [this] { closeannwindow(); }))
{ }

BalloonWindows::~BalloonWindows()
{
    // Faders stop first, so no fade callback runs on a destroyed balloon, then any open window is
    // deleted.
    for (Balloon *balloon : { m_comments.get(), m_annotations.get() }) {
        balloon->fader.stop();
        delete balloon->window;
    }
}

void BalloonWindows::showCommentWindow()
{
    QList<Row> rows;
    // With no selection hook or no article, the balloon still opens, empty.
    if (const ArticlePtr article = m_ports.selectedArticle ? m_ports.selectedArticle() : nullptr) {
        for (const ArtCommentPtr &comment : article->comments())
            rows.append({ comment->commentStr(), comment->commentUser() });
    }
    toggle(*m_comments, rows);
}

void BalloonWindows::showAnnotationsWindow()
{
    QList<Row> rows;
    if (const ArticlePtr article = m_ports.selectedArticle ? m_ports.selectedArticle() : nullptr) {
        for (const ArtAnnotationPtr &annotation : article->annotations())
            rows.append({ annotation->annoStr(), annotation->annoUser() });
    }
    toggle(*m_annotations, rows);
}

void BalloonWindows::closecomwindow()
{
    close(*m_comments);
}

void BalloonWindows::closeannwindow()
{
    close(*m_annotations);
}

void BalloonWindows::toggle(Balloon &balloon, const QList<Row> &rows)
{
    // A second show while the balloon is open closes it.
    if (balloon.window) {
        close(balloon);
        return;
    }
    QWidget *mainWindow = m_ports.mainWindow;
    // Without a main window nothing opens.
    if (!mainWindow)
        return;
    // Rows are rebuilt on every opening, from the article selected at that moment.
    balloon.rows->clear();
    for (const Row &row : rows) {
        auto *item = new QStandardItem(row.text);
        item->setData(row.author, BubbleCell::AuthorRole);
        balloon.rows->appendRow(item);
    }
    balloon.cell->setImage(QPixmap(QStringLiteral(":/images/Balloon_2.png")));
    balloon.cell->setImage1(QPixmap(QStringLiteral(":/images/Balloon_1.png")));

    // The sum is truncated to whole pixels. The width stays at 360.
    const int height = int(contentHeight(balloon));
    balloon.view->resize(balloon.view->width(), height);
    // The 10 points over the rows' sum keep the rows off the rounded corners.
    balloon.table->setGeometry(balloon.view->rect().adjusted(0, 5, 0, -5));

    // The point is in the window's own frame, y up from its bottom edge.
    const QPointF point(mainWindow->width() - balloon.offset, PointAboveBottom);
    balloon.window = MAAttachedWindow::initWithView(
        balloon.view.get(), point, mainWindow, AttachedWindowGeometry::AboveReachingLeft, Distance);
    // Starts fully transparent so fadeIn can raise it from 0.
    balloon.window->setAlphaValue(0.0);

    // A new button is made on each opening; fade-out deletes it, so buttons do not pile up on the
    // reused view.
    auto *button = new CloseBoxButton(CloseButtonSide, balloon.view.get());
    // 22 in from the right edge and, counted from the top, 1 below it: the
    // button sits in the balloon's upper right corner, clear of the rows.
    button->move(balloon.view->width() - 22, CloseButtonTop);
    // balloon.close calls closecomwindow or closeannwindow, which fade this balloon out.
    connect(button, &QToolButton::clicked, this, balloon.close);
    balloon.closeButton = button;
    button->show();
    button->raise();

    balloon.window->makeKeyAndOrderFront();
    fadeIn(balloon);
}

double BalloonWindows::contentHeight(const Balloon &balloon) const
{
    QList<double> heights;
    heights.reserve(balloon.rows->rowCount());
    // One height per row, measured from the row's text by the delegate.
    for (int row = 0; row < balloon.rows->rowCount(); ++row)
        heights.append(balloon.cell->heightOfRow(balloon.rows->item(row)->text()));
    // Dereferences the main window; toggle calls this only after checking that window.
    return BalloonRules::contentHeight(heights, m_ports.mainWindow->height());
}

void BalloonWindows::close(Balloon &balloon)
{
    // Closing a balloon that is already closed does nothing.
    if (balloon.window)
        fadeOut(balloon);
}

void BalloonWindows::fadeIn(Balloon &balloon)
{
    // The callback holds a QPointer, so it skips the raise if the window has been deleted
    // meanwhile.
    QPointer<MAAttachedWindow> window = balloon.window;
    balloon.fader.fadeIn(window, [window] {
        if (window)
            window->makeKeyAndOrderFront();
    });
}

void BalloonWindows::fadeOut(Balloon &balloon)
{
    // The callback captures the balloon by reference; that stays valid because this object owns
    // the balloon and the destructor stops the faders.
    balloon.fader.fadeOut(balloon.window, [this, &balloon] {
        delete balloon.closeButton;
        delete balloon.window;
        // Focus returns to the main window once the balloon is gone.
        if (m_ports.mainWindow)
            m_ports.mainWindow->activateWindow();
    });
}

MAAttachedWindow *BalloonWindows::commentsWindow() const
{
    // Null while the balloon is closed, and once its fade-out has ended.
    return m_comments->window;
}

MAAttachedWindow *BalloonWindows::annotationsWindow() const
{
    return m_annotations->window;
}

QListView *BalloonWindows::commentsTable() const
{
    return m_comments->table;
}

QListView *BalloonWindows::annotationsTable() const
{
    return m_annotations->table;
}

QToolButton *BalloonWindows::commentsWindowViewCloseWindowButton() const
{
    return m_comments->closeButton;
}

QToolButton *BalloonWindows::annotationsWindowViewCloseWindowButton() const
{
    return m_annotations->closeButton;
}

} // namespace tavik
