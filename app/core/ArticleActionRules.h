#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace tavik {

// Which article commands are enabled, checked and shown once the article
// list's selection has changed: one row per command name, each property a
// rule over the selected article. The window applies the decisions to the
// commands it has under those names; a name it has not (yet) is skipped.
class ArticleActionRules
{
public:
    ArticleActionRules() = delete;

    // What the rules read.
    struct Facts
    {
        bool hasSelection = false;
        // The article's flags as selected; `unreadNow` is the unread flag
        // after the selection marked it read.
        bool unread = false;
        bool unreadNow = false;
        bool fresh = false;
        bool shared = false;
        bool like = false;
        bool favored = false;
        bool hasComments = false;
        bool hasAnnotations = false;
        // The selected sidebar row's key; none without a row or key.
        std::optional<QString> selectedNodeKey;
        // A web tab is being selected in place of the Articles tab: the
        // article commands then act on the tab's article, when it has one,
        // and the sending commands on its address, when it has one.
        bool webTabSelected = false;
        bool webTabHasArticle = false;
        bool webTabHasUrl = false;
    };

    // One command's new state; an empty property stays as it is.
    struct Decision
    {
        QString name;
        std::optional<bool> enabled;
        std::optional<bool> checked;
        std::optional<bool> visible;
        bool operator==(const Decision &) const = default;
    };

    // Every command the rules name, in table order.
    static QList<Decision> decide(const Facts &facts);
    // What the Article menu and the tray's menu show when they open in front
    // of a web tab: the state commands follow the tab's article (its flags
    // in `facts`, `webTabHasArticle` whether it has one); the commands of
    // the list's article alone are off. The sending commands are not named:
    // they keep what the tab's selection gave them.
    static QList<Decision> decideMenusWithWebTab(const Facts &facts);

    // The decision for one command name; a decision with no property for a
    // name outside the table.
    static Decision decideFor(const QString &name, const Facts &facts);
};

} // namespace tavik
