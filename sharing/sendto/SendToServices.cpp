/*
 * Builds the fixed table of send-to services once and looks rows up by tag. Two local helpers turn
 * UTF-8 literals into Row values. Browser rows carry an endpoint name, a path template with %1,
 * %2, %3 placeholders and the ordered values that fill them. Account rows leave those empty and
 * name the service's client instead. rows() keeps the table in a function-local static, so it is
 * built on the first call and the same list is returned by reference afterwards; row(tag) scans
 * that list.
 */
#include "sharing/sendto/SendToServices.h"

namespace tavik {

namespace {

using Kind = SendToServices::Kind;
using Value = SendToServices::Value;
using Account = SendToServices::Account;

// Sets kind to BrowserRow and decodes every literal as UTF-8. The values list must match the
// template's placeholders in number and order: Tumblr's %1, %2 and %3 take Link, Title and
// Selection.
SendToServices::Row browser(int tag, const char *name, const char *item, const char *tooltip,
                            const char *endpoint, const char *path, QList<Value> values)
{
    return { tag,
             QString::fromUtf8(name),
             QString::fromUtf8(item),
             QString::fromUtf8(tooltip),
             Kind::BrowserRow,
             QString::fromUtf8(endpoint),
             QString::fromUtf8(path),
             std::move(values) };
}

// Aggregate initialisation follows the order of Row's members. The three empty braces fill
// endpoint, pathTemplate and values, and `which` lands in account, so reordering Row's fields
// would misassign these.
SendToServices::Row account(int tag, const char *name, const char *item, const char *tooltip,
                            Account which)
{
    return { tag,
             QString::fromUtf8(name),
             QString::fromUtf8(item),
             QString::fromUtf8(tooltip),
             Kind::AccountClient,
             {},
             {},
             {},
             which };
}

} // namespace

const QList<SendToServices::Row> &SendToServices::rows()
{
    // C++ initialises a static local exactly once, on the first call, even across threads. The
    // tags here run 2 to 17 with each used once, so row() finds at most one match; a new row needs
    // an unused tag.
    static const QList<Row> table {
        browser(2, "Delicious", "deliciousItem", "Post article to Delicious", "shareDelicious",
                "/save?url=%1&title=%2&notes=%3", { Value::Link, Value::Title, Value::Selection }),
        browser(3, "Digg", "diggItem", "Post article to Digg", "shareDigg",
                "/submit?phase=2&url=%1", { Value::Link }),
        browser(4, "Facebook", "facebookItem", "Post article to Facebook", "shareFacebook",
                "/sharer.php?u=%1&t=%2", { Value::Link, Value::Title }),
        account(5, "Instapaper", "instapaperItem", "Save article at Instapaper",
                Account::Instapaper),
        browser(6, "MySpace", "myspaceItem", "Post article to MySpace", "shareMyspace",
                "/Modules/PostTo/Pages/?u=%1&t=%2", { Value::Link, Value::Title }),
        browser(7, "Posterous", "posterousItem", "Post article to Posterous", "sharePosterous",
                "/share?linkto=%1&title=%2", { Value::Link, Value::Title }),
        browser(8, "Reddit", "redditItem", "Post article to Reddit", "shareReddit",
                "/submit?url=%1&title=%2", { Value::Link, Value::Title }),
        browser(9, "StumbleUpon", "stumbleItem", "StumbleUpOn this article", "shareStumbleupon",
                "/submit?url=%1", { Value::Link }),
        browser(10, "Tumblr", "tumblrItem", "Post article to Tumblr", "shareTumblr",
                "/share?v=3&type=link&u=%1&t=%2&s=%3",
                { Value::Link, Value::Title, Value::Selection }),
        account(11, "Pocket", "readitlaterItem", "Save article at Pocket", Account::Readitlater),
        browser(12, "Ping.fm", "pingfmItem", "Post article to Ping.fm", "sharePingfm",
                "/ref/?link=%1&title=%2", { Value::Link, Value::Title }),
        account(13, "Diigo", "diigoItem", "Save article at Diigo", Account::Diigo),
        account(14, "Evernote", "evernoteItem", "Save article at Evernote", Account::Evernote),
        browser(15, "Pinboard", "pinboardItem", "Post article to Pinboard", "sharePinboard",
                "/add?url=%1&title=%2", { Value::Link, Value::Title }),
        browser(16, "FriendFeed", "friendfeedItem", "Post article to friendfeed", "shareFriendfeed",
                "/?url=%1&title=%2", { Value::Link, Value::Title }),
        browser(17, "Google Buzz", "buzzItem", "Post article to Google Buzz", "shareBuzz",
                "/buzz/post?url=%1&title=%2", { Value::Link, Value::Title }),
    };
    return table;
}

// Linear scan that returns a copy of the matching row. Tags outside the table, such as 0, 1 or 18,
// give nullopt.
std::optional<SendToServices::Row> SendToServices::row(int tag)
{
    for (const Row &row : rows()) {
        if (row.tag == tag)
            return row;
    }
    return std::nullopt;
}

} // namespace tavik
