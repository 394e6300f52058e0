/*
 * Chooses what a send, mail or tweet action carries from a SendToContext snapshot. On the Articles
 * tab the article gives link, title and text, and articleText picks content or summary. On a web
 * tab the tab's URL, label and selection are used. orEmpty turns null strings into "" where a
 * field must not be null.
 */
#include "sharing/sendto/SendToItemChoice.h"

#include "data/records/TextCleanup.h"

namespace tavik {

namespace {

// A right-click on a row that is not selected means that row.
ArticlePtr clickedOrSelected(const SendToContext &context)
{
    return context.clickedArticle ? context.clickedArticle : context.selectedArticle;
}

QString orEmpty(const QString &text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

} // namespace

QString SendToItemChoice::articleText(const Article &article)
{
    const QString content = article.content();
    // Content of "abc" (3 units) falls back to the summary, and a null summary becomes "". Content
    // of 4 or more units cannot be null.
    return content.size() >= 4 ? content : orEmpty(article.summary());
}

std::optional<SendToItemChoice::Item> SendToItemChoice::forSend(const SendToContext &context)
{
    if (context.articlesTabSelected) {
        const ArticlePtr article = clickedOrSelected(context);
        if (!article)
            return std::nullopt;
        return Item { article->linkurl(), article->title(), articleText(*article) };
    }
    // A web tab without a URL gives nothing to send.
    if (context.tabUrl.isNull())
        return std::nullopt;
    return Item { context.tabUrl, orEmpty(context.tabLabel), QStringLiteral("") };
}

std::optional<SendToItemChoice::MailItem> SendToItemChoice::forMail(const SendToContext &context)
{
    if (context.articlesTabSelected) {
        // Mail ignores the clicked row and uses only the selected one.
        const ArticlePtr article = context.selectedArticle;
        if (!article)
            return std::nullopt;
        // A selection is sent verbatim; only the article's own text is flattened from HTML.
        const QString body = context.currentSelection.isEmpty()
            ? TextCleanup::flattenHTML(articleText(*article))
            : context.currentSelection;
        return MailItem { orEmpty(article->title()), orEmpty(body), orEmpty(article->linkurl()) };
    }
    // A web tab always yields a mail item; missing label, selection or URL become "".
    return MailItem { orEmpty(context.tabLabel), orEmpty(context.currentSelection),
                      orEmpty(context.tabUrl) };
}

std::optional<SendToItemChoice::TweetItem> SendToItemChoice::forTweet(const SendToContext &context)
{
    if (context.articlesTabSelected) {
        const ArticlePtr article = clickedOrSelected(context);
        if (!article)
            return std::nullopt;
        const QString text
            = context.currentSelection.isEmpty() ? article->title() : context.currentSelection;
        return TweetItem { article->linkurl(), true, text };
    }
    const bool shorten
        = context.tabHasModel && context.tabHasController && !context.tabUrl.isNull();
    const QString text
        = context.currentSelection.isEmpty() ? context.tabLabel : context.currentSelection;
    // The link stays null for a web tab without a URL, and shorten is then false.
    return TweetItem { context.tabUrl, shorten, text };
}

} // namespace tavik
