#include "app/core/ArticleActionRules.h"

namespace tavik {

namespace {

using Facts = ArticleActionRules::Facts;
using Rule = std::optional<bool> (*)(const Facts &);

std::optional<bool> keep(const Facts &)
{
    return std::nullopt;
}

// Off without a selection, on with one.
std::optional<bool> withSelection(const Facts &facts)
{
    return facts.hasSelection;
}

// The sharing commands send the list's selected article or, on a web tab,
// the tab's address; a tab without one has nothing to send.
std::optional<bool> canSend(const Facts &facts)
{
    return facts.webTabSelected ? facts.webTabHasUrl : facts.hasSelection;
}

// Rules that say nothing without a selection.
template<bool Facts::*flag> std::optional<bool> flagOfSelection(const Facts &facts)
{
    if (!facts.hasSelection)
        return std::nullopt;
    return facts.*flag;
}

// Rules that switch off without a selection.
template<bool Facts::*flag> std::optional<bool> offOrFlag(const Facts &facts)
{
    return facts.hasSelection && facts.*flag;
}

// "Mark as unread" makes sense for a fresh article that is read by now.
std::optional<bool> canMarkUnread(const Facts &facts)
{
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
    return *facts.selectedNodeKey == QLatin1String("user/-/state/com.google/created");
}

struct Row
{
    const char *name;
    Rule enabled;
    Rule checked;
    Rule visible;
};

const Row Rows[] = {
    // The article menus (with and without the status-item form).
    { "menuLike", withSelection, flagOfSelection<&Facts::like>, keep },
    { "menuShare", withSelection, flagOfSelection<&Facts::shared>, keep },
    { "menuShareWithNote", withSelection, flagOfSelection<&Facts::shared>, keep },
    { "menuFavor", withSelection, flagOfSelection<&Facts::favored>, keep },
    { "menuFavorStatus", withSelection, flagOfSelection<&Facts::favored>, keep },
    { "menuUnread", offOrFlag<&Facts::fresh>, flagOfSelection<&Facts::unread>, keep },
    { "menuUnreadStatus", offOrFlag<&Facts::fresh>, flagOfSelection<&Facts::unread>, keep },
    { "menuOpenWebsite", withSelection, keep, keep },
    { "menuOpenWebsiteStatus", withSelection, keep, keep },
    { "menuOpenWebsiteAlternate", withSelection, keep, keep },
    { "menuEditTags", withSelection, keep, keep },
    { "menuEditTagsStatus", withSelection, keep, keep },
    { "sentToMenu", canSend, keep, keep },
    { "sendArticleByMail", canSend, keep, keep },
    { "blogWithMenu", canSend, keep, keep },
    { "blogWithOneMenu", canSend, keep, keep },
    { "tweetThisMenu", canSend, keep, keep },
    { "menuAddComment", flagOfSelection<&Facts::shared>, keep, keep },
    // The toolbar and the bar above the article.
    { "removeNoteButton", canRemoveNote, keep, keep },
    { "unreadItem", canMarkUnread, keep, keep },
    { "commentItem", offOrFlag<&Facts::shared>, keep, keep },
    { "favorItem", withSelection, keep, keep },
    { "shareItem", withSelection, keep, keep },
    { "likeItem", withSelection, keep, keep },
    { "deliciousItem", canSend, keep, keep },
    { "pinboardItem", canSend, keep, keep },
    { "buzzItem", canSend, keep, keep },
    { "friendfeedItem", canSend, keep, keep },
    { "diggItem", canSend, keep, keep },
    { "facebookItem", canSend, keep, keep },
    { "instapaperItem", canSend, keep, keep },
    { "myspaceItem", canSend, keep, keep },
    { "pingfmItem", canSend, keep, keep },
    { "posterousItem", canSend, keep, keep },
    { "redditItem", canSend, keep, keep },
    { "stumbleItem", canSend, keep, keep },
    { "tumblrItem", canSend, keep, keep },
    { "readitlaterItem", canSend, keep, keep },
    { "evernoteItem", canSend, keep, keep },
    { "diigoItem", canSend, keep, keep },
    { "twitterItem", canSend, keep, keep },
    { "shareButton", canSend, keep, keep },
    { "mailThisItem", canSend, keep, keep },
    { "commentsImg", keep, keep, offOrFlag<&Facts::hasComments> },
    { "commentsMenu", offOrFlag<&Facts::hasComments>, keep, keep },
    { "annotationsImg", keep, keep, offOrFlag<&Facts::hasAnnotations> },
    { "annotationsMenu", offOrFlag<&Facts::hasAnnotations>, keep, keep },
};

ArticleActionRules::Decision decideRow(const Row &row, const Facts &facts)
{
    return { QString::fromLatin1(row.name), row.enabled(facts), row.checked(facts),
             row.visible(facts) };
}

} // namespace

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
    for (const Row &row : Rows) {
        if (name == QLatin1String(row.name))
            return decideRow(row, facts);
    }
    return { name, std::nullopt, std::nullopt, std::nullopt };
}

} // namespace tavik
