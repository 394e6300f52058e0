#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QWidget;

namespace tavik {

class MarkAllAsRead;

// The window's commands that mark a whole stream read: the confirmation for
// every item, then the service and the store on a worker.
class MarkAllReadCommand : public QObject
{
    Q_OBJECT

public:
    struct Answer
    {
        bool yes = false;
        bool dontWarnAgain = false;
    };
    // Answers "Mark all items as read?" at once; tests set one, the window
    // asks with a window-modal alert instead.
    using Confirmation = std::function<Answer(QWidget *window)>;

    MarkAllReadCommand(std::shared_ptr<MarkAllAsRead> marker, QWidget *window,
                       QObject *parent = nullptr);

    void setConfirmation(Confirmation confirmation) { m_confirm = std::move(confirmation); }

    // The sidebar's chosen stream; `fromLauncherMenu` marks every item.
    void markAllArticlesReadMenu(const QString &key);
    void markAllAsReadDockMenu();

    // The alert while it is open.
    QWidget *openAlert() const { return m_alert; }

private:
    void run(const QString &key, bool fromLauncherMenu);
    void askWithAlert(std::function<void(Answer)> answered);
    void markRead(const QString &key);

    std::shared_ptr<MarkAllAsRead> m_marker;
    QPointer<QWidget> m_window;
    Confirmation m_confirm;
    QPointer<QWidget> m_alert;
};

} // namespace tavik
