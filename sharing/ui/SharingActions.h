#pragma once

#include "sharing/sendto/BlogEditorMenus.h"

#include <QList>
#include <QObject>
#include <functional>
#include <memory>

class QAction;
class QMenu;

namespace tavik {

// The sharing actions and menus, named as the window's enable rules know
// them: one action per service (object name its toolbar item, data its
// tag), the menus "sentToMenu" and "sentToContextMenu", the tweet, mail and
// share items and the four blog items. All start disabled; the icons are the
// desktop theme's generic ones, with the service's name as text.
class SharingActions : public QObject
{
public:
    struct Handlers
    {
        std::function<void(int tag)> sendTo;
        std::function<void()> tweet;
        std::function<void()> mail;
        std::function<void()> share;
    };

    SharingActions(Handlers handlers, QObject *parent = nullptr);
    ~SharingActions() override;

    const QList<QAction *> &serviceActions() const { return m_serviceActions; }
    QMenu *sentToMenu() const { return m_sentToMenu.get(); }
    QMenu *sentToContextMenu() const { return m_sentToContextMenu.get(); }

    QAction *twitterItem = nullptr;
    QAction *tweetThisMenu = nullptr;
    QAction *tweetThisContextMenu = nullptr;
    QAction *mailThisItem = nullptr;
    QAction *sendArticleByMail = nullptr;
    QAction *shareButton = nullptr;
    QAction *blogWithMenu = nullptr;
    QAction *blogWithOneMenu = nullptr;
    QAction *blogWithMenuContext = nullptr;
    QAction *blogWithOneMenuContext = nullptr;

    // Shows the blog items as the decision says (here: all hidden).
    void applyBlogMenus(const BlogEditorMenus::Decision &main,
                        const BlogEditorMenus::Decision &context);

    // Every action whose enabled state follows the article list and tabs.
    QList<QAction *> allActions() const;

private:
    QAction *makeAction(const QString &name, const QString &text, const QString &icon);

    QList<QAction *> m_serviceActions;
    std::unique_ptr<QMenu> m_sentToMenu;
    std::unique_ptr<QMenu> m_sentToContextMenu;
};

} // namespace tavik
