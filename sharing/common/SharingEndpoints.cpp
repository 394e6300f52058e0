/*
 * Registers the sharing services' named base addresses with the shared Endpoints registry once per
 * process, and builds addresses from them. definitions() lists pairs of a name and an https host.
 * registerAll() feeds them to Endpoints::registerEndpoint behind a once flag. url() and baseUrl()
 * call registerAll() first, so a lookup never runs before registration, and then defer to
 * Endpoints.
 */
#include "sharing/common/SharingEndpoints.h"

#include <mutex>

namespace tavik {

// The first string of each pair is the name callers pass to url() and baseUrl(); this function
// registers no other names.
QList<Endpoints::Definition> SharingEndpoints::definitions()
{
    // Each service's public host, over https; the plain-http addresses of the
    // past carried passwords, tokens and application keys, or answers that
    // end up in a tweet.
    return {
        { QStringLiteral("twitterApi"), QStringLiteral("https://api.twitter.com") },
        { QStringLiteral("twitterWeb"), QStringLiteral("https://twitter.com") },
        { QStringLiteral("instapaper"), QStringLiteral("https://www.instapaper.com") },
        { QStringLiteral("readitlater"), QStringLiteral("https://readitlaterlist.com") },
        { QStringLiteral("diigo"), QStringLiteral("https://secure.diigo.com") },
        { QStringLiteral("evernote"), QStringLiteral("https://www.evernote.com") },
        { QStringLiteral("plainShortener"), QStringLiteral("https://is.gd") },
        { QStringLiteral("bitly"), QStringLiteral("https://api-ssl.bitly.com") },
        { QStringLiteral("keyedShortener"), QStringLiteral("https://kelvo.link") },
        { QStringLiteral("firstLineShortener"), QStringLiteral("https://tweak.link") },
        { QStringLiteral("flickr"), QStringLiteral("https://api.flickr.com") },
        { QStringLiteral("instagram"), QStringLiteral("https://instagr.am") },
        { QStringLiteral("shareDelicious"), QStringLiteral("https://delicious.com") },
        { QStringLiteral("shareDigg"), QStringLiteral("https://digg.com") },
        { QStringLiteral("shareFacebook"), QStringLiteral("https://www.facebook.com") },
        { QStringLiteral("shareMyspace"), QStringLiteral("https://www.myspace.com") },
        { QStringLiteral("sharePosterous"), QStringLiteral("https://posterous.com") },
        { QStringLiteral("shareReddit"), QStringLiteral("https://www.reddit.com") },
        { QStringLiteral("shareStumbleupon"), QStringLiteral("https://www.stumbleupon.com") },
        { QStringLiteral("shareTumblr"), QStringLiteral("https://www.tumblr.com") },
        { QStringLiteral("sharePingfm"), QStringLiteral("https://ping.fm") },
        { QStringLiteral("sharePinboard"), QStringLiteral("https://pinboard.in") },
        { QStringLiteral("shareFriendfeed"), QStringLiteral("https://friendfeed.com") },
        { QStringLiteral("shareBuzz"), QStringLiteral("https://www.google.com") },
    };
}

void SharingEndpoints::registerAll()
{
    // std::call_once runs the registration exactly once, even when clients on several worker
    // threads call url() at the same time; later calls return at once. If the lambda throws, the
    // flag stays unset and the next call tries again.
    static std::once_flag once;
    std::call_once(once, [] {
        // None is signed: no bearer token ever reaches these hosts.
        for (const auto &definition : definitions())
            Endpoints::registerEndpoint(definition);
    });
}

QUrl SharingEndpoints::url(const QString &name, const QString &pathAndQuery)
{
    // Registering here lets a client build an address without any earlier setup step.
    registerAll();
    return Endpoints::url(name, pathAndQuery);
}

QUrl SharingEndpoints::baseUrl(const QString &name)
{
    // Same guard as url(), so a base address is never looked up before the names exist.
    registerAll();
    return Endpoints::baseUrl(name);
}

} // namespace tavik
