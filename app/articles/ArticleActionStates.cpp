/*
 * Carries ArticleActionRules' decisions out on the window's named QActions and widgets. apply and
 * applyMenusWithWebTab compute decisions and hand them to applyDecisions. applyDecisions indexes
 * the tree by object name once, then sets only the enabled, checked or visible fields a decision
 * carries. setEnabled is a simpler by-name toggle, and factsFor turns an article's current flags
 * into Facts.
 */
#include "app/articles/ArticleActionStates.h"

#include <QAction>
#include <QHash>
#include <QWidget>

namespace tavik {

void ArticleActionStates::apply(QObject *root, const ArticleActionRules::Facts &facts)
{
    applyDecisions(root, ArticleActionRules::decide(facts));
}

void ArticleActionStates::applyMenusWithWebTab(QObject *root, const ArticlePtr &article)
{
    // The empty key leaves selectedNodeKey unset. The web-tab flags are then forced, whatever the
    // list selection is.
    ArticleActionRules::Facts facts = factsFor(article, QString());
    facts.webTabSelected = true;
    // A null article gives webTabHasArticle false, and hasSelection also stays false from
    // factsFor.
    facts.webTabHasArticle = article != nullptr;
    applyDecisions(root, ArticleActionRules::decideMenusWithWebTab(facts));
}

void ArticleActionStates::applyDecisions(QObject *root,
                                         const QList<ArticleActionRules::Decision> &decisions)
{
    if (!root)
        return;
    // One walk over the window, then one look-up per rule.
    QHash<QString, QList<QObject *>> named;
    // findChildren searches recursively, so actions in nested menus and toolbars are reached as
    // well.
    const QList<QObject *> children = root->findChildren<QObject *>();
    for (QObject *child : children) {
        // Unnamed objects are skipped. Several objects may share one name, and every one of them
        // receives the decision.
        if (!child->objectName().isEmpty()
            && (qobject_cast<QAction *>(child) || child->isWidgetType()))
            named[child->objectName()].append(child);
    }
    for (const ArticleActionRules::Decision &decision : decisions) {
        // A decision whose name matches no object gets an empty list and does nothing.
        for (QObject *object : named.value(decision.name)) {
            if (auto *action = qobject_cast<QAction *>(object)) {
                if (decision.enabled)
                    action->setEnabled(*decision.enabled);
                // The action is made checkable first, since setChecked has no effect on an action
                // that is not checkable.
                if (decision.checked) {
                    action->setCheckable(true);
                    action->setChecked(*decision.checked);
                }
                if (decision.visible)
                    action->setVisible(*decision.visible);
            } else if (auto *widget = qobject_cast<QWidget *>(object)) {
                if (decision.enabled)
                    widget->setEnabled(*decision.enabled);
                if (decision.visible)
                    widget->setVisible(*decision.visible);
            }
        }
    }
}

void ArticleActionStates::setEnabled(QObject *root, const QStringList &names, bool enabled)
{
    if (!root)
        return;
    // Walks the whole tree on each call. Objects that are neither actions nor widgets are passed
    // over even when their name matches.
    for (QObject *child : root->findChildren<QObject *>()) {
        if (!names.contains(child->objectName()))
            continue;
        if (auto *action = qobject_cast<QAction *>(child))
            action->setEnabled(enabled);
        else if (auto *widget = qobject_cast<QWidget *>(child))
            widget->setEnabled(enabled);
    }
}

ArticleActionRules::Facts ArticleActionStates::factsFor(const ArticlePtr &article,
                                                        const QString &selectedNodeKey)
{
    ArticleActionRules::Facts facts;
    // An empty key leaves the default selectedNodeKey in place.
    if (!selectedNodeKey.isEmpty())
        facts.selectedNodeKey = selectedNodeKey;
    if (!article)
        return facts;
    facts.hasSelection = true;
    facts.unread = article->unread();
    // unread and unreadNow both start from the article's current unread flag.
    facts.unreadNow = article->unread();
    facts.fresh = article->fresh();
    facts.shared = article->shared();
    facts.like = article->like();
    facts.favored = article->favored();
    // Comments and annotations count as present when their containers are non-empty.
    facts.hasComments = !article->comments().isEmpty();
    facts.hasAnnotations = !article->annotations().isEmpty();
    return facts;
}

} // namespace tavik
