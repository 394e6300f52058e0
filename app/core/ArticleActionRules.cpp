/*
 * Turns facts about the article list's selection into one decision per command, through a fixed
 * table. Each row names a command and holds one rule for each of enabled, checked and visible,
 * plus one more rule that is used instead when a web tab is selected. A rule that answers nullopt
 * leaves that property as it is. decide walks every row in table order and decideFor looks up one
 * name, and both go through decideRow. decideMenusWithWebTab does not use the table: it builds its
 * answers from two separate lists.
 */
#include "app/core/ArticleActionRules.h"

namespace tavik {

namespace {

using Facts = ArticleActionRules::Facts;
using Rule = std::optional<bool> (*)(const Facts &);

// Answers nothing, so the property keeps its current state. It is also the default rule a row uses
// when a web tab is selected.
std::optional<bool> keep(const Facts &)
{
    return std::nullopt;
}

// Off without a selection, on with one.
std::optional<bool> withSelection(const Facts &facts)
{
    return facts.hasSelection;
}

// Rules that say nothing without a selection.
template<bool Facts::*flag> std::optional<bool> flagOfSelection(const Facts &facts)
{
    // Example: with like set but no selection this gives nullopt, so a checkmark stays as it was
    // instead of being cleared.
    if (!facts.hasSelection)
        return std::nullopt;
    return facts.*flag;
}

// Rules that switch off without a selection.
template<bool Facts::*flag> std::optional<bool> offOrFlag(const Facts &facts)
{
    // Unlike flagOfSelection, no selection gives false here, not nullopt, so the command is
    // switched off.
    return facts.hasSelection && facts.*flag;
}

// "Mark as unread" makes sense for a fresh article that is read by now.
std::optional<bool> canMarkUnread(const Facts &facts)
{
    // Reads unreadNow, not unread, so an article that was unread until the selection marked it
    // read still qualifies. Example: fresh, unread true, unreadNow false gives true.
    return facts.hasSelection && !facts.unreadNow && facts.fresh;
}

// Removing a note is for the user's own notes; without a known row the
// button keeps its state.
std::optional<bool> canRemoveNote(const Facts &facts)
{
    if (!facts.hasSelection)
        return false;
    if (!facts.selectedNodeKey)
        return std::nullopt;
    // An exact, case-sensitive match with this one key. Any other known key switches the button
    // off.
    return *facts.selectedNodeKey == QLatin1String("user/-/state/com.google/created");
}

std::optional<bool> tabHasArticle(const Facts &facts)
{
    return facts.webTabHasArticle;
}

// The sharing commands send a web tab's address; a tab without one has
// nothing to send.
std::optional<bool> tabHasUrl(const Facts &facts)
{
    return facts.webTabHasUrl;
}

// One command's rules. When a web tab is selected, only enabledWithWebTab is consulted; rows that
// leave it out then keep their enabled state.
struct Row
{
    const char *name;
    Rule enabled;
    Rule checked;
    Rule visible;
    // What a web tab's selection enables; the other properties then stay.
    Rule enabledWithWebTab = keep;
};

// decide returns decisions in this order, and decideFor takes the first row whose name matches.
const Row Rows[] = {
    // The article menus (with and without the status-item form).
    { "menuLike", withSelection, flagOfSelection<&Facts::like>, keep, tabHasArticle },
    { "menuShare", withSelection, flagOfSelection<&Facts::shared>, keep, tabHasArticle },
    { "menuShareWithNote", withSelection, flagOfSelection<&Facts::shared>, keep, tabHasArticle },
    { "menuFavor", withSelection, flagOfSelection<&Facts::favored>, keep, tabHasArticle },
    { "menuFavorStatus", withSelection, flagOfSelection<&Facts::favored>, keep, tabHasArticle },
    { "menuUnread", offOrFlag<&Facts::fresh>, flagOfSelection<&Facts::unread>, keep,
      tabHasArticle },
    { "menuUnreadStatus", offOrFlag<&Facts::fresh>, flagOfSelection<&Facts::unread>, keep,
      tabHasArticle },
    { "menuOpenWebsite", withSelection, keep, keep, tabHasArticle },
    { "menuOpenWebsiteStatus", withSelection, keep, keep, tabHasArticle },
    { "menuOpenWebsiteAlternate", withSelection, keep, keep, tabHasArticle },
    { "menuEditTags", withSelection, keep, keep, tabHasArticle },
    { "menuEditTagsStatus", withSelection, keep, keep, tabHasArticle },
    { "sentToMenu", withSelection, keep, keep, tabHasUrl },
    { "sendArticleByMail", withSelection, keep, keep, tabHasUrl },
    { "blogWithMenu", withSelection, keep, keep, tabHasUrl },
    { "blogWithOneMenu", withSelection, keep, keep, tabHasUrl },
    { "tweetThisMenu", withSelection, keep, keep, tabHasUrl },
    { "menuAddComment", flagOfSelection<&Facts::shared>, keep, keep },
    // The toolbar and the bar above the article.
    { "removeNoteButton", canRemoveNote, keep, keep },
    { "unreadItem", canMarkUnread, keep, keep, tabHasArticle },
    { "commentItem", offOrFlag<&Facts::shared>, keep, keep },
    { "favorItem", withSelection, keep, keep, tabHasArticle },
    { "shareItem", withSelection, keep, keep, tabHasArticle },
    { "likeItem", withSelection, keep, keep, tabHasArticle },
    { "deliciousItem", withSelection, keep, keep, tabHasUrl },
    { "pinboardItem", withSelection, keep, keep, tabHasUrl },
    { "buzzItem", withSelection, keep, keep, tabHasUrl },
    { "friendfeedItem", withSelection, keep, keep, tabHasUrl },
    { "diggItem", withSelection, keep, keep, tabHasUrl },
    { "facebookItem", withSelection, keep, keep, tabHasUrl },
    { "instapaperItem", withSelection, keep, keep, tabHasUrl },
    { "myspaceItem", withSelection, keep, keep, tabHasUrl },
    { "pingfmItem", withSelection, keep, keep, tabHasUrl },
    { "posterousItem", withSelection, keep, keep, tabHasUrl },
    { "redditItem", withSelection, keep, keep, tabHasUrl },
    { "stumbleItem", withSelection, keep, keep, tabHasUrl },
    { "tumblrItem", withSelection, keep, keep, tabHasUrl },
    { "readitlaterItem", withSelection, keep, keep, tabHasUrl },
    { "evernoteItem", withSelection, keep, keep, tabHasUrl },
    { "diigoItem", withSelection, keep, keep, tabHasUrl },
    { "twitterItem", withSelection, keep, keep, tabHasUrl },
    { "shareButton", withSelection, keep, keep, tabHasUrl },
    { "mailThisItem", withSelection, keep, keep, tabHasUrl },
    { "commentsImg", keep, keep, offOrFlag<&Facts::hasComments> },
    { "commentsMenu", offOrFlag<&Facts::hasComments>, keep, keep },
    { "annotationsImg", keep, keep, offOrFlag<&Facts::hasAnnotations> },
    { "annotationsMenu", offOrFlag<&Facts::hasAnnotations>, keep, keep },
};

ArticleActionRules::Decision decideRow(const Row &row, const Facts &facts)
{
    // With a web tab selected only enabled is decided; checked and visible come back empty.
    // Example: shareItem with a tab that has no address gives enabled false.
    if (facts.webTabSelected)
        return { QString::fromLatin1(row.name), row.enabledWithWebTab(facts), std::nullopt,
                 std::nullopt };
    return { QString::fromLatin1(row.name), row.enabled(facts), row.checked(facts),
             row.visible(facts) };
}

// The state commands of a web tab's menus, and the flag each checks.
struct WebTabMenuRow
{
    const char *name;
    // Pointer to the Facts flag that sets this item's checkmark.
    bool Facts::*checkedBy;
};

const WebTabMenuRow WebTabStateItems[] = {
    { "menuLike", &Facts::like },     { "menuShare", &Facts::shared },
    { "menuFavor", &Facts::favored }, { "menuFavorStatus", &Facts::favored },
    { "menuUnread", &Facts::unread }, { "menuUnreadStatus", &Facts::unread },
};

// Commands that would act on the hidden list's article, or need it.
const char *const WebTabListOnlyItems[] = {
    "menuShareWithNote", "menuOpenWebsite",    "menuOpenWebsiteStatus", "menuOpenWebsiteAlternate",
    "menuEditTags",      "menuEditTagsStatus", "enclMenuItem",
};

} // namespace

// Each state item is enabled exactly when the tab has an article. Its checkmark then follows the
// flag; without an article the checkmark stays unchanged. Example: webTabHasArticle and favored
// both true gives menuFavor and menuFavorStatus enabled and checked. Every list-only item is
// switched off.
QList<ArticleActionRules::Decision> ArticleActionRules::decideMenusWithWebTab(const Facts &facts)
{
    QList<Decision> decisions;
    for (const WebTabMenuRow &row : WebTabStateItems) {
        const bool hasArticle = facts.webTabHasArticle;
        decisions.append({ QString::fromLatin1(row.name), hasArticle,
                           hasArticle ? std::optional<bool>(facts.*row.checkedBy) : std::nullopt,
                           std::nullopt });
    }
    // enclMenuItem appears only in this list, not in Rows, so decide and decideFor never name it.
    for (const char *name : WebTabListOnlyItems)
        decisions.append({ QString::fromLatin1(name), false, std::nullopt, std::nullopt });
    return decisions;
}

QList<ArticleActionRules::Decision> ArticleActionRules::decide(const Facts &facts)
{
    QList<Decision> decisions;
    decisions.reserve(std::size(Rows));
    for (const Row &row : Rows)
        decisions.append(decideRow(row, facts));
    return decisions;
}

ArticleActionRules::Decision ArticleActionRules::decideFor(const QString &name, const Facts &facts)
{
    // A linear search by name; the first matching row wins.
    for (const Row &row : Rows) {
        if (name == QLatin1String(row.name))
            return decideRow(row, facts);
    }
    // An unknown name gets all properties empty, so applying it changes nothing.
    return { name, std::nullopt, std::nullopt, std::nullopt };
}

} // namespace tavik
