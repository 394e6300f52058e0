#pragma once

#include "sharing/sendto/SendToContext.h"

#include <QString>
#include <optional>

namespace tavik {

// The item an action sends, chosen from the window's state alone.
class SendToItemChoice
{
public:
    SendToItemChoice() = delete;

    struct Item
    {
        QString link;
        QString title;
        // The article's content, its summary when the content is shorter
        // than 4 units; "" for a web tab.
        QString text;
    };

    // Send-to services: the clicked article, else the selected one; a web
    // tab with a URL. None when there is nothing to send.
    static std::optional<Item> forSend(const SendToContext &context);

    struct MailItem
    {
        QString subject;
        QString body;
        QString link;
    };
    // Mail: the selected article only (its flattened text, or the
    // selection); a web tab, with or without a URL.
    static std::optional<MailItem> forMail(const SendToContext &context);

    struct TweetItem
    {
        QString link;
        // Whether the link is to be shortened: always for an article, for a
        // web tab only when it has a model, a controller and a URL.
        bool shorten = false;
        QString text;
    };
    // The tweet: an article's title (or the selection) and link; a web tab's
    // selection (or label) and URL.
    static std::optional<TweetItem> forTweet(const SendToContext &context);

    // The article text the services take: content, or summary when the
    // content is shorter than 4 units.
    static QString articleText(const Article &article);
};

} // namespace tavik
