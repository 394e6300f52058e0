/*
 * Confirms and then runs the marking of all articles as read. run asks MarkAllAsRead whether
 * confirmation is needed; if not, the marking starts at once on a named worker. Otherwise the
 * answer comes either immediately from the m_confirm callable or later from a window-modal alert.
 * A yes stores the don't-warn choice through MarkAllAsRead::confirmed and then starts the marking,
 * and a no does nothing.
 */
#include "app/articles/MarkAllReadCommand.h"

#include "platform/ThreadRegistry.h"
#include "platform/UserDefaults.h"
#include "reading/BadgeCorrection.h"
#include "reading/MarkAllAsRead.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>

namespace tavik {

MarkAllReadCommand::MarkAllReadCommand(std::shared_ptr<MarkAllAsRead> marker, QWidget *window,
                                       QObject *parent)
    : QObject(parent)
    , m_marker(std::move(marker))
    , m_window(window)
{ }

void MarkAllReadCommand::askWithAlert(std::function<void(Answer)> answered)
{
    // Asked from the launcher's menu or the bus, the window may be hidden;
    // the question needs it.
    if (m_window && !m_window->isVisible())
        m_window->show();
    auto *alert = new QMessageBox(QMessageBox::Warning,
                                  QApplication::translate("MarkAllRead", "Mark all items as read?"),
                                  QApplication::translate("MarkAllRead", "Mark all items as read?"),
                                  QMessageBox::NoButton, m_window);
    alert->setObjectName(QStringLiteral("markAllReadAlert"));
    alert->setInformativeText(QApplication::translate(
        "MarkAllRead",
        "Do you really want to mark all your items as read?\nThis cannot be undone!"));
    QPushButton *no
        = alert->addButton(QApplication::translate("MarkAllRead", "No"), QMessageBox::RejectRole);
    QPushButton *yes
        = alert->addButton(QApplication::translate("MarkAllRead", "Yes"), QMessageBox::AcceptRole);
    no->setObjectName(QStringLiteral("noButton"));
    yes->setObjectName(QStringLiteral("yesButton"));
    // No is the default button, so pressing Return declines.
    alert->setDefaultButton(no);
    alert->setCheckBox(
        new QCheckBox(QApplication::translate("MarkAllRead", "Don't warn again"), alert));
    // The box is window-modal and opened without exec, so control returns at once and the answer
    // arrives through finished; the box deletes itself on close.
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // The answer is yes only when the clicked button is yes, so closing the box any other way
    // counts as no; the checkbox state is reported either way.
    connect(alert, &QMessageBox::finished, this, [alert, yes, answered = std::move(answered)] {
        answered({ alert->clickedButton() == static_cast<QAbstractButton *>(yes),
                   alert->checkBox()->isChecked() });
    });
    m_alert = alert;
    alert->open();
}

void MarkAllReadCommand::markAllArticlesReadMenu(const QString &key)
{
    run(key, false);
}

void MarkAllReadCommand::markAllAsReadDockMenu()
{
    // The launcher path uses the first of allItemsKeys and checks confirmation with
    // fromLauncherMenu set to true.
    run(allItemsKeys()[0], true);
}

void MarkAllReadCommand::run(const QString &key, bool fromLauncherMenu)
{
    if (!MarkAllAsRead::needsConfirmation(key, fromLauncherMenu,
                                          UserDefaults::standardUserDefaults())) {
        markRead(key);
        return;
    }
    const auto answered = [this, key](const Answer &answer) {
        if (!answer.yes)
            return;
        MarkAllAsRead::confirmed(UserDefaults::standardUserDefaults(), answer.dontWarnAgain);
        markRead(key);
    };
    if (m_confirm) {
        // A set m_confirm answers synchronously, and the alert is never shown.
        answered(m_confirm(m_window));
        return;
    }
    // One question at a time: a second request while it is open is dropped.
    if (!m_alert)
        askWithAlert(answered);
}

void MarkAllReadCommand::markRead(const QString &key)
{
    // The worker holds its own copy of the shared marker, which keeps the marker alive while the
    // worker runs.
    const std::shared_ptr<MarkAllAsRead> marker = m_marker;
    ThreadRegistry::instance().startWorker(QStringLiteral("markAllArticlesRead"),
                                           [marker, key] { marker->markAllArticlesRead(key); });
}

} // namespace tavik
