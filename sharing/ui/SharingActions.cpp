/*
 * Creates the sharing actions and the two "Send To" menus, connects each action's triggered signal
 * to the matching handler, and groups them into window and context lists. Service actions come
 * from SendToServices::rows(), and each is put into both menus, so one action object appears in
 * two places. The tweet, mail and share items go through a shared connect helper. The blog items
 * get no handler and are only shown or hidden by applyBlogMenus. makeAction creates every action
 * as a disabled child of this object, so enabling them is left to the caller.
 */
#include "sharing/ui/SharingActions.h"

#include "sharing/sendto/SendToServices.h"

#include <QAction>
#include <QCoreApplication>
#include <QIcon>
#include <QMenu>
#include <QWidget>

namespace tavik {

namespace {

// Looks up the text under the "SharingActions" translation context, so every string here, the
// service tooltips included, shares one catalogue context.
QString translated(const char *text)
{
    return QCoreApplication::translate("SharingActions", text);
}

} // namespace

// If the parent is not a widget, qobject_cast yields null and the menus have no parent; the
// destructor then deletes them.
SharingActions::SharingActions(Handlers handlers, QObject *parent)
    : QObject(parent)
    , m_sentToMenu(new QMenu(translated("Send To"), qobject_cast<QWidget *>(parent)))
    , m_sentToContextMenu(new QMenu(translated("Send To"), qobject_cast<QWidget *>(parent)))
{
    m_sentToMenu->menuAction()->setObjectName(QStringLiteral("sentToMenu"));
    m_sentToContextMenu->menuAction()->setObjectName(QStringLiteral("sentToContextMenu"));
    // A disabled menu action greys out the whole submenu entry, so both menus start off like every
    // other action.
    for (QMenu *menu : { m_sentToMenu.data(), m_sentToContextMenu.data() })
        menu->menuAction()->setEnabled(false);

    for (const SendToServices::Row &row : SendToServices::rows()) {
        QAction *action = makeAction(row.toolbarItem, row.name,
                                     row.kind == SendToServices::Kind::BrowserRow
                                         ? QStringLiteral("internet-web-browser")
                                         : QStringLiteral("document-save"));
        action->setData(row.tag);
        // The tooltip is looked up as a translation of its UTF-8 bytes in the same context.
        action->setToolTip(translated(row.tooltip.toUtf8().constData()));
        // The handler and the tag are copied into the lambda, and an empty sendTo turns a click
        // into a no-op.
        connect(action, &QAction::triggered, this, [send = handlers.sendTo, tag = row.tag] {
            if (send)
                send(tag);
        });
        m_serviceActions.append(action);
        m_sentToMenu->addAction(action);
        // The same action sits in both menus, so enabling or hiding it changes both entries at
        // once.
        m_sentToContextMenu->addAction(action);
    }

    // Returns the action it was given, so each item can be created and connected in one
    // assignment.
    const auto connectTo = [this](QAction *action, const std::function<void()> &handler) {
        connect(action, &QAction::triggered, this, [handler] {
            if (handler)
                handler();
        });
        return action;
    };
    const QString tweetIcon = QStringLiteral("internet-group-chat");
    // The three tweet items share handlers.tweet, so any of them starts the same compose flow.
    twitterItem
        = connectTo(makeAction("twitterItem", translated("Tweet"), tweetIcon), handlers.tweet);
    tweetThisMenu = connectTo(makeAction("tweetThisMenu", translated("Tweet This"), tweetIcon),
                              handlers.tweet);
    tweetThisContextMenu = connectTo(
        makeAction("tweetThisContextMenu", translated("Tweet This"), tweetIcon), handlers.tweet);
    const QString mailIcon = QStringLiteral("mail-send");
    mailThisItem
        = connectTo(makeAction("mailThisItem", translated("Mail"), mailIcon), handlers.mail);
    sendArticleByMail
        = connectTo(makeAction("sendArticleByMail", translated("Send Article by Mail"), mailIcon),
                    handlers.mail);
    shareButton
        = connectTo(makeAction("shareButton", translated("Share"), QStringLiteral("emblem-shared")),
                    handlers.share);
    const QString blogIcon = QStringLiteral("accessories-text-editor");
    // The four blog items stay unconnected here; applyBlogMenus only decides whether they are
    // shown and what they say.
    blogWithMenu = makeAction("blogWithMenu", translated("Blog With"), blogIcon);
    blogWithOneMenu = makeAction("blogWithOneMenu", translated("Blog With"), blogIcon);
    blogWithMenuContext = makeAction("blogWithMenuContext", translated("Blog With"), blogIcon);
    blogWithOneMenuContext
        = makeAction("blogWithOneMenuContext", translated("Blog With"), blogIcon);
}

// A QPointer reads null once the window has deleted a menu, and deleting null does nothing, so
// either order of destruction works.
SharingActions::~SharingActions()
{
    delete m_sentToMenu;
    delete m_sentToContextMenu;
}

QAction *SharingActions::makeAction(const QString &name, const QString &text, const QString &icon)
{
    auto *action = new QAction(QIcon::fromTheme(icon), text, this);
    action->setObjectName(name);
    action->setEnabled(false);
    return action;
}

// The single-item text is rewritten only when that item is shown; for example, a singleItemName of
// "X" gives "Blog With X".
void SharingActions::applyBlogMenus(const BlogEditorMenus::Decision &main,
                                    const BlogEditorMenus::Decision &context)
{
    blogWithMenu->setVisible(main.showSubmenuItem);
    blogWithOneMenu->setVisible(main.showSingleItem);
    if (main.showSingleItem)
        blogWithOneMenu->setText(translated("Blog With %1").arg(main.singleItemName));
    blogWithMenuContext->setVisible(context.showSubmenuItem);
    blogWithOneMenuContext->setVisible(context.showSingleItem);
    if (context.showSingleItem)
        blogWithOneMenuContext->setText(translated("Blog With %1").arg(context.singleItemName));
}

// Service actions come first, followed by the "Send To" menu entry and the window-side items. The
// context-menu copies are left out and returned by contextActions instead.
QList<QAction *> SharingActions::windowActions() const
{
    QList<QAction *> actions = m_serviceActions;
    actions << m_sentToMenu->menuAction() << twitterItem << tweetThisMenu << mailThisItem
            << sendArticleByMail << shareButton << blogWithMenu << blogWithOneMenu;
    return actions;
}

QList<QAction *> SharingActions::contextActions() const
{
    return { m_sentToContextMenu->menuAction(), tweetThisContextMenu, blogWithMenuContext,
             blogWithOneMenuContext };
}

} // namespace tavik
