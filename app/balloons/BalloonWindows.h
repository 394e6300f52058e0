#pragma once

#include "data/records/Article.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QListView;
class QStandardItemModel;
class QToolButton;
class QWidget;

namespace tavik {

class BubbleCell;
class MAAttachedWindow;
class WindowFader;

// The balloons that show the selected article's comments and annotations
// near the lower right corner of the main window. Each show action opens
// its balloon, or fades it out when it is open. Main thread only.
class BalloonWindows : public QObject
{
    Q_OBJECT

public:
    struct Ports
    {
        QWidget *mainWindow = nullptr;
        // The article of the list's selected row, or none.
        std::function<ArticlePtr()> selectedArticle;
    };

    explicit BalloonWindows(Ports ports, QObject *parent = nullptr);
    ~BalloonWindows() override;

    void showCommentWindow();
    void showAnnotationsWindow();
    void closecomwindow();
    void closeannwindow();

    MAAttachedWindow *commentsWindow() const;
    MAAttachedWindow *annotationsWindow() const;
    QListView *commentsTable() const;
    QListView *annotationsTable() const;
    QToolButton *commentsWindowViewCloseWindowButton() const;
    QToolButton *annotationsWindowViewCloseWindowButton() const;

private:
    struct Balloon;
    struct Row
    {
        QString text;
        QString author;
    };

    void toggle(Balloon &balloon, const QList<Row> &rows);
    void close(Balloon &balloon);
    void fadeIn(Balloon &balloon);
    void fadeOut(Balloon &balloon);
    double contentHeight(const Balloon &balloon) const;

    Ports m_ports;
    std::unique_ptr<Balloon> m_comments;
    std::unique_ptr<Balloon> m_annotations;
};

} // namespace tavik
