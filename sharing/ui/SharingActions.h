#pragma once

#include "sharing/sendto/BlogEditorMenus.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

class QAction;
class QMenu;

namespace tavik {

// The sharing actions and menus, named as the window's enable rules know
// them: one action per service (object name its toolbar item, data its
// tag), the menus "sentToMenu" and "sentToContextMenu", the tweet, mail and
// share items and the four blog items. All start disabled; the icons are the
// desktop theme's generic ones, with the service's name as text. Given a
// window as parent, the actions and both menus are the window's children, so
// the window's enable rules find them by name.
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
    QMenu *sentToMenu() const { return m_sentToMenu; }
    QMenu *sentToContextMenu() const { return m_sentToContextMenu; }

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

    // The toolbar's and the main menu's items: they follow the list's
    // selection and the shown tab.
    QList<QAction *> windowActions() const;
    // The list's context menu items: they follow the clicked row.
    QList<QAction *> contextActions() const;

private:
    QAction *makeAction(const QString &name, const QString &text, const QString &icon);

    QList<QAction *> m_serviceActions;
    // The window may delete them first, with itself.
    QPointer<QMenu> m_sentToMenu;
    QPointer<QMenu> m_sentToContextMenu;
};

} // namespace tavik
