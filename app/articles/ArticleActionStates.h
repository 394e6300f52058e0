#pragma once

#include "app/core/ArticleActionRules.h"
#include "data/records/Article.h"

#include <QStringList>

class QObject;

namespace tavik {

// Carries the article commands' rules out on the window's commands: every
// action or widget below `root` whose object name is a command name of the
// rules. Commands other parts add later take part by their name alone.
class ArticleActionStates
{
public:
    ArticleActionStates() = delete;

    static void apply(QObject *root, const ArticleActionRules::Facts &facts);
    static void applyDecisions(QObject *root, const QList<ArticleActionRules::Decision> &decisions);
    // The Article and tray menus opening in front of a web tab whose model
    // holds `article` (null: none).
    static void applyMenusWithWebTab(QObject *root, const ArticlePtr &article);
    // Enables or disables every command below `root` with one of `names`.
    static void setEnabled(QObject *root, const QStringList &names, bool enabled);
    // The facts of an article as it is now (none: no selection).
    static ArticleActionRules::Facts factsFor(const ArticlePtr &article,
                                              const QString &selectedNodeKey);
};

} // namespace tavik
