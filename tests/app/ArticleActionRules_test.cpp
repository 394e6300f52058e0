#include "app/articles/ArticleActionStates.h"
#include "app/core/ArticleActionRules.h"

#include <QAction>
#include <QSet>
#include <QToolButton>
#include <QWidget>
#include <algorithm>
#include <gtest/gtest.h>

namespace tavik {
namespace {

using Facts = ArticleActionRules::Facts;
using Decision = ArticleActionRules::Decision;
constexpr std::nullopt_t keep = std::nullopt;

Facts selection(void (*change)(Facts &) = nullptr)
{
    Facts facts;
    facts.hasSelection = true;
    if (change)
        change(facts);
    return facts;
}

struct Case
{
    const char *what;
    Facts facts;
    const char *name;
    std::optional<bool> enabled;
    std::optional<bool> checked;
    std::optional<bool> visible;
};

Facts webTab(bool hasUrl)
{
    Facts facts;
    facts.webTabSelected = true;
    facts.webTabHasUrl = hasUrl;
    return facts;
}

const QString Notes = QStringLiteral("user/-/state/com.google/created");

TEST(ArticleActionRules, decideByNameAndArticle)
{
    const Case cases[] = {
        // Without a selection the article menus switch off and keep their marks.
        { "no selection", Facts {}, "menuLike", false, keep, keep },
        { "no selection", Facts {}, "menuUnread", false, keep, keep },
        { "no selection", Facts {}, "blogWithOneMenu", false, keep, keep },
        { "no selection", Facts {}, "twitterItem", false, keep, keep },
        { "no selection", Facts {}, "unreadItem", false, keep, keep },
        { "no selection", Facts {}, "commentItem", false, keep, keep },
        { "no selection", Facts {}, "removeNoteButton", false, keep, keep },
        { "no selection", Facts {}, "commentsImg", keep, keep, false },
        { "no selection", Facts {}, "annotationsMenu", false, keep, keep },
        // The comment command is not touched without a selection.
        { "no selection", Facts {}, "menuAddComment", keep, keep, keep },
        // With one, the marks follow the article's flags.
        { "liked", selection([](Facts &f) { f.like = true; }), "menuLike", true, true, keep },
        { "not liked", selection(), "menuLike", true, false, keep },
        { "shared", selection([](Facts &f) { f.shared = true; }), "menuShareWithNote", true, true,
          keep },
        { "starred", selection([](Facts &f) { f.favored = true; }), "menuFavorStatus", true, true,
          keep },
        // The unread menu items: on only for fresh articles; the mark is the
        // flag as selected, before the selection read it.
        { "unread, not fresh", selection([](Facts &f) { f.unread = true; }), "menuUnread", false,
          true, keep },
        { "fresh", selection([](Facts &f) { f.fresh = true; }), "menuUnreadStatus", true, false,
          keep },
        // The unread toolbar item reads the flag after the marking.
        { "read and fresh", selection([](Facts &f) { f.fresh = true; }), "unreadItem", true, keep,
          keep },
        { "still unread, fresh", selection([](Facts &f) {
              f.fresh = true;
              f.unreadNow = true;
          }),
          "unreadItem", false, keep, keep },
        { "read, not fresh", selection(), "unreadItem", false, keep, keep },
        // Comments go to shared articles only.
        { "shared", selection([](Facts &f) { f.shared = true; }), "commentItem", true, keep, keep },
        { "not shared", selection(), "commentItem", false, keep, keep },
        { "not shared", selection(), "menuAddComment", false, keep, keep },
        { "any", selection(), "mailThisItem", true, keep, keep },
        { "any", selection(), "shareButton", true, keep, keep },
        // The sharing commands send a web tab's address in place of the
        // list's article: with one they work without a selected row, and a
        // tab without an address switches them off whatever the list holds.
        { "web tab", webTab(true), "deliciousItem", true, keep, keep },
        { "web tab", webTab(true), "sentToMenu", true, keep, keep },
        { "web tab", webTab(true), "tweetThisMenu", true, keep, keep },
        { "web tab", webTab(true), "mailThisItem", true, keep, keep },
        { "web tab without address", webTab(false), "twitterItem", false, keep, keep },
        { "web tab without address", selection([](Facts &f) { f.webTabSelected = true; }),
          "sendArticleByMail", false, keep, keep },
        { "no selection", Facts {}, "tweetThisMenu", false, keep, keep },
        // The note button: on for the user's own notes, untouched without a row key.
        { "notes row", selection([](Facts &f) { f.selectedNodeKey = Notes; }), "removeNoteButton",
          true, keep, keep },
        { "other row",
          selection([](Facts &f) { f.selectedNodeKey = QStringLiteral("feed/http://a/"); }),
          "removeNoteButton", false, keep, keep },
        { "no row", selection(), "removeNoteButton", keep, keep, keep },
        { "comments", selection([](Facts &f) { f.hasComments = true; }), "commentsImg", keep, keep,
          true },
        { "comments", selection([](Facts &f) { f.hasComments = true; }), "commentsMenu", true, keep,
          keep },
        { "no annotations", selection(), "annotationsImg", keep, keep, false },
        { "unknown command", selection(), "somethingElse", keep, keep, keep },
    };
    for (const Case &c : cases) {
        const QString name = QString::fromLatin1(c.name);
        EXPECT_EQ(ArticleActionRules::decideFor(name, c.facts),
                  (Decision { name, c.enabled, c.checked, c.visible }))
            << c.what << ": " << c.name;
    }
}

TEST(ArticleActionRules, aWebTabEnablesSendingWithItsAddressAndArticleCommandsWithItsArticle)
{
    const auto webTab = [](bool hasArticle, bool hasUrl = true) {
        Facts facts;
        facts.webTabSelected = true;
        facts.webTabHasArticle = hasArticle;
        facts.webTabHasUrl = hasUrl;
        // The list's selection does not count while a page is in front.
        facts.hasSelection = !hasArticle;
        return facts;
    };
    const Case cases[] = {
        { "page", webTab(false), "twitterItem", true, keep, keep },
        { "page", webTab(false), "shareButton", true, keep, keep },
        { "page", webTab(false), "sendArticleByMail", true, keep, keep },
        { "page without address", webTab(false, false), "twitterItem", false, keep, keep },
        { "page without address", webTab(false, false), "sentToMenu", false, keep, keep },
        { "page", webTab(false), "favorItem", false, keep, keep },
        { "page", webTab(false), "menuUnread", false, keep, keep },
        { "page", webTab(false), "menuEditTagsStatus", false, keep, keep },
        { "article's page", webTab(true), "likeItem", true, keep, keep },
        { "article's page", webTab(true), "unreadItem", true, keep, keep },
        { "article's page", webTab(true), "menuFavor", true, keep, keep },
        // What the tab rule does not name keeps its state.
        { "article's page", webTab(true), "commentItem", keep, keep, keep },
        { "article's page", webTab(true), "commentsImg", keep, keep, keep },
        { "article's page", webTab(true), "removeNoteButton", keep, keep, keep },
    };
    for (const Case &c : cases) {
        const QString name = QString::fromLatin1(c.name);
        EXPECT_EQ(ArticleActionRules::decideFor(name, c.facts),
                  (Decision { name, c.enabled, c.checked, c.visible }))
            << c.what << ": " << c.name;
    }
}

// The Article and tray menus opening in front of a web tab: the state
// commands follow the tab's article, whatever the hidden list has selected;
// what only the list's article has stays off; sending is left to the tab's
// selection.
TEST(ArticleActionRules, menusOpenedInFrontOfAWebTabFollowItsArticle)
{
    const auto tab = [](bool hasArticle, void (*change)(Facts &) = nullptr) {
        Facts facts = selection(change);
        facts.hasSelection = hasArticle;
        facts.webTabSelected = true;
        facts.webTabHasArticle = hasArticle;
        return facts;
    };
    const Case cases[] = {
        { "page", tab(false), "menuFavor", false, keep, keep },
        { "page", tab(false), "menuFavorStatus", false, keep, keep },
        { "page", tab(false), "menuUnread", false, keep, keep },
        { "page", tab(false), "menuUnreadStatus", false, keep, keep },
        { "page", tab(false), "menuLike", false, keep, keep },
        { "page", tab(false), "menuShare", false, keep, keep },
        { "article's page", tab(true, [](Facts &f) { f.favored = true; }), "menuFavor", true, true,
          keep },
        { "article's page", tab(true), "menuFavorStatus", true, false, keep },
        // Not fresh, read: the tab's article may still turn unread here.
        { "article's page", tab(true), "menuUnread", true, false, keep },
        { "article's page", tab(true, [](Facts &f) { f.unread = true; }), "menuUnreadStatus", true,
          true, keep },
        { "article's page", tab(true, [](Facts &f) { f.like = true; }), "menuLike", true, true,
          keep },
        { "article's page", tab(true, [](Facts &f) { f.shared = true; }), "menuShare", true, true,
          keep },
        { "article's page", tab(true), "menuShareWithNote", false, keep, keep },
        { "article's page", tab(true), "menuOpenWebsite", false, keep, keep },
        { "article's page", tab(true), "menuOpenWebsiteStatus", false, keep, keep },
        { "article's page", tab(true), "menuOpenWebsiteAlternate", false, keep, keep },
        { "article's page", tab(true), "menuEditTags", false, keep, keep },
        { "article's page", tab(true), "menuEditTagsStatus", false, keep, keep },
        { "article's page", tab(true), "enclMenuItem", false, keep, keep },
    };
    for (const Case &c : cases) {
        const QList<Decision> decisions = ArticleActionRules::decideMenusWithWebTab(c.facts);
        const auto found = std::find_if(decisions.begin(), decisions.end(), [&](const Decision &d) {
            return d.name == QLatin1String(c.name);
        });
        ASSERT_NE(found, decisions.end()) << c.name;
        EXPECT_EQ(found->enabled, c.enabled) << c.what << " " << c.name;
        EXPECT_EQ(found->checked, c.checked) << c.what << " " << c.name;
        EXPECT_EQ(found->visible, c.visible) << c.what << " " << c.name;
    }
    for (const char *sending :
         { "sentToMenu", "sendArticleByMail", "blogWithMenu", "blogWithOneMenu" }) {
        for (const Decision &decision : ArticleActionRules::decideMenusWithWebTab(tab(true)))
            EXPECT_NE(decision.name, QLatin1String(sending));
    }
}

TEST(ArticleActionRules, everyCommandHasOneRow)
{
    // A second row for a name would silently override the first.
    const QList<Decision> all = ArticleActionRules::decide(Facts {});
    QSet<QString> names;
    for (const Decision &decision : all)
        names.insert(decision.name);
    EXPECT_EQ(names.size(), all.size());
}

TEST(ArticleActionStates, appliesToTheCommandsThatExistByName)
{
    QWidget window;
    auto *like = new QAction(&window);
    like->setObjectName(QStringLiteral("menuLike"));
    like->setEnabled(false);
    auto *comments = new QToolButton(&window);
    comments->setObjectName(QStringLiteral("commentsImg"));
    auto *other = new QAction(&window);
    other->setObjectName(QStringLiteral("reloadMenuItem"));
    other->setEnabled(false);

    Facts facts;
    facts.hasSelection = true;
    facts.like = true;
    facts.hasComments = true;
    ArticleActionStates::apply(&window, facts);
    EXPECT_TRUE(like->isEnabled());
    EXPECT_TRUE(like->isChecked());
    EXPECT_TRUE(comments->isVisibleTo(&window));
    EXPECT_FALSE(other->isEnabled()) << "a command outside the rules is left alone";

    ArticleActionStates::apply(&window, Facts {});
    EXPECT_FALSE(like->isEnabled());
    EXPECT_TRUE(like->isChecked()) << "the mark stays without a selection";
    EXPECT_FALSE(comments->isVisibleTo(&window));
}

} // namespace
} // namespace tavik
