#include "app/SharingHostAdapter.h"
#include "app/WindowSharing.h"
#include "sharing/sendto/SendToServices.h"
#include "sharing/ui/SharingActions.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <gtest/gtest.h>

namespace tavik {
namespace {

TEST(WindowSharing, itemsArePlacedDisabledAndFollowTheSelection)
{
    QMainWindow window;
    window.addToolBar(QStringLiteral("Toolbar"))->setObjectName(QStringLiteral("toolbar"));
    ArticlePtr selected;
    QList<QUrl> mails;
    SharingHostAdapter::Window parts;
    parts.window = &window;
    parts.selectedArticle = [&] { return selected; };
    parts.openMail = [&](const QUrl &url) { mails.append(url); };
    auto host = std::make_unique<SharingHostAdapter>(parts);
    SharingHostAdapter *hostView = host.get();
    WindowSharing sharing({ &window, nullptr, nullptr }, std::move(host));

    QStringList onToolbar;
    for (QAction *action : window.findChild<QToolBar *>(QStringLiteral("sharingToolbar"))->actions()) {
        onToolbar.append(action->objectName());
        if (!action->isSeparator()) {
            EXPECT_FALSE(action->isEnabled()) << qPrintable(action->objectName());
        }
    }
    for (const SendToServices::Row &row : SendToServices::rows())
        EXPECT_TRUE(onToolbar.contains(row.toolbarItem)) << qPrintable(row.toolbarItem);
    for (const char *name : { "twitterItem", "shareButton", "mailThisItem" })
        EXPECT_TRUE(onToolbar.contains(QLatin1String(name))) << name;
    QMenu *share = window.menuBar()->findChild<QMenu *>(QStringLiteral("shareMenuBarMenu"));
    ASSERT_TRUE(share);
    EXPECT_TRUE(share->actions().contains(sharing.actions().sentToMenu()->menuAction()));
    EXPECT_FALSE(sharing.actions().blogWithMenu->isVisible());

    sharing.selectionChanged(true);
    EXPECT_TRUE(sharing.actions().mailThisItem->isEnabled());
    EXPECT_TRUE(sharing.actions().serviceActions().first()->isEnabled());
    sharing.selectionChanged(false);
    EXPECT_FALSE(sharing.actions().twitterItem->isEnabled());

    // The host: the selected article, and only mail links go to the mailer.
    selected = Article::createDetached();
    EXPECT_EQ(hostView->sendToContext().selectedArticle, selected);
    EXPECT_TRUE(hostView->sendToContext().articlesTabSelected);
    EXPECT_EQ(hostView->sendToContext().currentSelection, QStringLiteral(""));
    hostView->openMailLink(QStringLiteral("https://example.org/"));
    hostView->openMailLink(QStringLiteral("mailto:?subject=A%20title"));
    EXPECT_EQ(mails, QList<QUrl> { QUrl(QStringLiteral("mailto:?subject=A%20title")) });
}

} // namespace
} // namespace tavik
