/*
 * Runs "mark all as read" for a key from the window's menu or the launcher menu. MarkAllAsRead
 * decides whether confirmation is needed. m_confirm asks, and its "don't warn again" answer is
 * stored through MarkAllAsRead::confirmed. The marking itself runs on a worker thread started
 * through ThreadRegistry.
 */
#include "app/MarkAllReadCommand.h"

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
    , m_confirm(&MarkAllReadCommand::askWithAlert)
{ }

MarkAllReadCommand::Answer MarkAllReadCommand::askWithAlert(QWidget *window)
{
    QMessageBox alert(QMessageBox::Warning,
                      QApplication::translate("MarkAllRead", "Mark all items as read?"),
                      QApplication::translate("MarkAllRead", "Mark all items as read?"),
                      QMessageBox::NoButton, window);
    alert.setInformativeText(QApplication::translate(
        "MarkAllRead",
        "Do you really want to mark all your items as read?\nThis cannot be undone!"));
    QPushButton *no
        = alert.addButton(QApplication::translate("MarkAllRead", "No"), QMessageBox::RejectRole);
    QPushButton *yes
        = alert.addButton(QApplication::translate("MarkAllRead", "Yes"), QMessageBox::AcceptRole);
    // No is the default button, so pressing Enter does not mark anything.
    alert.setDefaultButton(no);
    auto *suppress = new QCheckBox(QApplication::translate("MarkAllRead", "Don't warn again"));
    // The message box takes ownership of the checkbox, so it is still readable after exec().
    alert.setCheckBox(suppress);
    alert.setWindowModality(Qt::WindowModal);
    alert.exec();
    // Closing the alert or pressing Escape counts as No; the checkbox is reported either way.
    return { alert.clickedButton() == static_cast<QAbstractButton *>(yes), suppress->isChecked() };
}

void MarkAllReadCommand::markAllArticlesReadMenu(const QString &key)
{
    run(key, false);
}

void MarkAllReadCommand::markAllAsReadDockMenu()
{
    // The launcher menu always marks the first of the all-items keys.
    run(allItemsKeys()[0], true);
}

void MarkAllReadCommand::run(const QString &key, bool fromLauncherMenu)
{
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    if (MarkAllAsRead::needsConfirmation(key, fromLauncherMenu, defaults)) {
        const Answer answer = m_confirm(m_window);
        // On No nothing is stored, not even a checked "don't warn again".
        if (!answer.yes)
            return;
        MarkAllAsRead::confirmed(defaults, answer.dontWarnAgain);
    }
    // The worker holds its own reference, so the marker outlives this command if the window goes
    // first.
    const std::shared_ptr<MarkAllAsRead> marker = m_marker;
    ThreadRegistry::instance().startWorker(QStringLiteral("markAllArticlesRead"),
                                           [marker, key] { marker->markAllArticlesRead(key); });
}

} // namespace tavik
