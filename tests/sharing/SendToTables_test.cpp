/*
 * Table-driven checks of the send-to helpers that need no network. SendToItemChoice picks the
 * link, title and text from a SendToContext for sending, tweeting and mail. SendToLinks turns a
 * service row or a mail item into a browser path, a full URL or a mailto link, and SendToServices
 * maps row tags to their kinds. BlogEditorMenus chooses between one menu item and a submenu. The
 * article, articles and webTab helpers build contexts for the articles list or a web tab, and each
 * case streams its name or tag into any failure message.
 */
#include "sharing/sendto/BlogEditorMenus.h"
#include "sharing/sendto/SendToItemChoice.h"
#include "sharing/sendto/SendToLinks.h"
#include "sharing/sendto/SendToServices.h"

#include <gtest/gtest.h>

namespace tavik::test {
namespace {

// Builds a detached article. The default summary lets cases that fall back to the summary tell it
// apart from the content.
ArticlePtr article(const QString &title, const QString &link, const QString &content,
                   const QString &summary = QStringLiteral("summary"))
{
    ArticlePtr a = Article::createDetached();
    a->setTitle(title);
    a->setLinkurl(link);
    a->setContent(content);
    a->setSummary(summary);
    return a;
}

SendToContext articles(ArticlePtr clicked, ArticlePtr selected, const QString &selection = {})
{
    SendToContext context;
    context.clickedArticle = std::move(clicked);
    context.selectedArticle = std::move(selected);
    // A null selection becomes an empty string, so these contexts never hold a null selection.
    context.currentSelection = selection.isNull() ? QStringLiteral("") : selection;
    return context;
}

SendToContext webTab(const QString &url, const QString &label, const QString &selection = {})
{
    SendToContext context;
    // Not the articles tab, and with both model and controller, so only tabUrl, tabLabel and the
    // selection vary unless a case changes them.
    context.articlesTabSelected = false;
    context.tabUrl = url;
    context.tabLabel = label;
    context.tabHasModel = context.tabHasController = true;
    context.currentSelection = selection.isNull() ? QStringLiteral("") : selection;
    return context;
}

TEST(SendToItemChoice, itemsComeFromTheClickedRowThenTheSelectedOne)
{
    const ArticlePtr clicked = article("Clicked", "http://c/", "<p>long content</p>");
    const ArticlePtr selected = article("Selected", "http://s/", "abc", "the summary");
    // Expected values for each case; when sends is false, forSend must return no item.
    const struct
    {
        const char *name;
        SendToContext context;
        bool sends;
        QString link, title, text;
    } cases[] = {
        { "clicked row wins", articles(clicked, selected), true, "http://c/", "Clicked",
          "<p>long content</p>" },
        { "selected row, 3-unit content gives the summary", articles(nullptr, selected), true,
          "http://s/", "Selected", "the summary" },
        { "no row", articles(nullptr, nullptr), false, {}, {}, {} },
        { "web tab", webTab("http://w/", "Page"), true, "http://w/", "Page", "" },
        { "web tab without label", webTab("http://w/", QString()), true, "http://w/", "", "" },
        { "web tab without URL", webTab(QString(), "Blank"), false, {}, {}, {} },
    };
    // The clicked row beats the selected one. Content of three units ("abc") gives the summary
    // instead, an empty label gives an empty title, and a tab without a URL gives no item.
    for (const auto &c : cases) {
        const auto item = SendToItemChoice::forSend(c.context);
        ASSERT_EQ(item.has_value(), c.sends) << c.name;
        if (!item)
            continue;
        EXPECT_EQ(item->link, c.link) << c.name;
        EXPECT_EQ(item->title, c.title) << c.name;
        EXPECT_EQ(item->text, c.text) << c.name;
    }
}

TEST(SendToItemChoice, tweetsTakeTheSelectionAndShortenOnlyKnownLinks)
{
    const ArticlePtr a = article("Title", "http://a/", "content");
    SendToContext bareTab = webTab("http://w/", "Label");
    bareTab.tabHasController = false;
    // shorten must be false when the tab has no controller or no URL, and true in every other
    // case.
    const struct
    {
        const char *name;
        SendToContext context;
        QString link, text;
        bool shorten;
    } cases[] = {
        { "article title", articles(nullptr, a), "http://a/", "Title", true },
        { "article selection", articles(a, nullptr, "picked"), "http://a/", "picked", true },
        { "web tab label", webTab("http://w/", "Label"), "http://w/", "Label", true },
        { "web tab selection", webTab("http://w/", "Label", "sel"), "http://w/", "sel", true },
        { "web tab without controller", bareTab, "http://w/", "Label", false },
        { "web tab without URL", webTab(QString(), "Label"), QString(), "Label", false },
    };
    // A selection replaces the title or label as the tweet text, and the clicked article is used
    // when no row is selected.
    for (const auto &c : cases) {
        const auto item = SendToItemChoice::forTweet(c.context);
        ASSERT_TRUE(item) << c.name;
        EXPECT_EQ(item->link, c.link) << c.name;
        EXPECT_EQ(item->text, c.text) << c.name;
        EXPECT_EQ(item->shorten, c.shorten) << c.name;
    }
    // With neither a clicked nor a selected article there is no tweet item.
    EXPECT_FALSE(SendToItemChoice::forTweet(articles(nullptr, nullptr)));
}

TEST(SendToLinks, browserRowsCarryTheEncodedLinkAndFormValues)
{
    // Every browser row, with a link holding a blank, a title with "&" and
    // no selection; the link's hex form is the services' old contract.
    const QString link = QStringLiteral("a c");
    const QString hex = QStringLiteral("%61%25%32%30%63");
    const QString title = QStringLiteral("Salt & pepper");
    const QString t = QStringLiteral("Salt%20%26%20pepper");
    const struct
    {
        int tag;
        QString path;
    } cases[] = {
        { 2, "/save?url=" + hex + "&title=" + t + "&notes=" },
        { 3, "/submit?phase=2&url=" + hex },
        { 4, "/sharer.php?u=" + hex + "&t=" + t },
        { 6, "/Modules/PostTo/Pages/?u=" + hex + "&t=" + t },
        { 7, "/share?linkto=" + hex + "&title=" + t },
        { 8, "/submit?url=" + hex + "&title=" + t },
        { 9, "/submit?url=" + hex },
        { 10, "/share?v=3&type=link&u=" + hex + "&t=" + t + "&s=" },
        { 12, "/ref/?link=" + hex + "&title=" + t },
        { 15, "/add?url=" + hex + "&title=" + t },
        { 16, "/?url=" + hex + "&title=" + t },
        { 17, "/buzz/post?url=" + hex + "&title=" + t },
    };
    // Each path carries the link in its hex form and the form-encoded title. Rows 3 and 9 take
    // only the link, and fields such as notes stay present with an empty value.
    for (const auto &c : cases) {
        const auto row = SendToServices::row(c.tag);
        ASSERT_TRUE(row) << c.tag;
        EXPECT_EQ(row->kind, SendToServices::Kind::BrowserRow) << c.tag;
        EXPECT_EQ(SendToLinks::browserRowPath(*row, link, title, QStringLiteral("")), c.path)
            << c.tag;
    }
    const auto delicious = SendToServices::row(2);
    // The notes text is form-encoded, so "=" and "&" become %3D and %26 and cannot split the
    // query.
    EXPECT_EQ(SendToLinks::browserRowPath(*delicious, link, title, QStringLiteral("x=1&y")),
              "/save?url=" + hex + "&title=" + t + "&notes=x%3D1%26y");
    // browserRowUrl is the service's origin followed by the same path.
    EXPECT_EQ(SendToLinks::browserRowUrl(*delicious, link, title, QStringLiteral("")),
              "https://delicious.com/save?url=" + hex + "&title=" + t + "&notes=");
}

TEST(SendToServicesTable, tagsTwoToSeventeenAreTheServices)
{
    for (int tag = 2; tag <= 17; ++tag) {
        const auto row = SendToServices::row(tag);
        ASSERT_TRUE(row) << tag;
        // Only tags 5, 11, 13 and 14 are account clients, and the other twelve are the browser
        // rows checked above.
        const bool account = tag == 5 || tag == 11 || tag == 13 || tag == 14;
        EXPECT_EQ(row->kind == SendToServices::Kind::AccountClient, account) << tag;
        EXPECT_TRUE(row->toolbarItem.endsWith(QLatin1String("Item"))) << tag;
    }
    // Tags outside 2 to 17 have no row.
    EXPECT_FALSE(SendToServices::row(1));
    EXPECT_FALSE(SendToServices::row(18));
}

TEST(SendToLinks, mailLinksEscapeReservedCharactersAndAppendTheLink)
{
    const ArticlePtr a = article("Q&A: 1+1=2?", "http://x/?a=1&b=2", "<p>Body</p> text");
    const struct
    {
        const char *name;
        SendToContext context;
        const char *mailto; // null: nothing opened
    } cases[] = {
        { "article", articles(nullptr, a),
          "mailto:?subject=Q%26A%3A%201%2B1%3D2%3F&body=%20Body%20%20text"
          "http%3A%2F%2Fx%2F%3Fa%3D1%26b%3D2" },
        { "selection replaces the text", articles(nullptr, a, "[quote] #1"),
          "mailto:?subject=Q%26A%3A%201%2B1%3D2%3F&body=%5Bquote%5D%20%231"
          "http%3A%2F%2Fx%2F%3Fa%3D1%26b%3D2" },
        { "clicked row is not the mail's", articles(a, nullptr), nullptr },
        { "web tab", webTab("http://w/p", "Page", "it's"),
          "mailto:?subject=Page&body=it%27shttp%3A%2F%2Fw%2Fp" },
        { "web tab without URL", webTab(QString(), QString()), "mailto:?subject=&body=" },
    };
    // forMail reads only the selected article, so a clicked row alone gives no item. Reserved
    // characters such as "&", ":", "+", "=", "?", "[", "#" and "'" are escaped, each tag in the
    // content becomes a blank, and the link is appended to the body with no separator.
    for (const auto &c : cases) {
        const auto item = SendToItemChoice::forMail(c.context);
        ASSERT_EQ(item.has_value(), c.mailto != nullptr) << c.name;
        if (item) {
            EXPECT_EQ(SendToLinks::mailLink(*item), QString::fromLatin1(c.mailto)) << c.name;
        }
    }
}

TEST(BlogEditorMenus, noneOneOrManyEditors)
{
    // With no editors, neither the single item nor the submenu is shown.
    const auto none = BlogEditorMenus::decide({});
    EXPECT_FALSE(none.showSingleItem);
    EXPECT_FALSE(none.showSubmenuItem);

    const auto one = BlogEditorMenus::decide({ QStringLiteral("MarsEdit") });
    EXPECT_TRUE(one.showSingleItem);
    EXPECT_FALSE(one.showSubmenuItem);
    EXPECT_EQ(one.singleItemName, QStringLiteral("MarsEdit"));

    // Three editors get a submenu sorted without regard to case, so "ecto" falls between "Blogo"
    // and "MarsEdit".
    const auto many = BlogEditorMenus::decide(
        { QStringLiteral("ecto"), QStringLiteral("MarsEdit"), QStringLiteral("Blogo") });
    EXPECT_FALSE(many.showSingleItem);
    EXPECT_TRUE(many.showSubmenuItem);
    EXPECT_EQ(many.submenuNames,
              (QStringList { QStringLiteral("Blogo"), QStringLiteral("ecto"),
                             QStringLiteral("MarsEdit") }));
}

} // namespace
} // namespace tavik::test
