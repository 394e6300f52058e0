/*
 * Supplies the sharing services' application keys and secrets. It keeps a table of built-in
 * values, which can be registered with the standard user defaults, and a lookup that prefers
 * whatever the user defaults hold for a key and falls back to the table.
 */
#include "sharing/common/SharingSettings.h"

#include "platform/UserDefaults.h"

namespace tavik {

QVariantMap SharingSettings::builtInDefaults()
{
    // Built anew on each call, so value() rebuilds the whole table on every fallback lookup.
    return {
        { QStringLiteral("twitterConsumerKey"), QStringLiteral("Vk8TqR3mZp2LxW7nBc4") },
        { QStringLiteral("twitterConsumerSecret"),
          QStringLiteral("Pz4Hw9Kd2Lm7Qx3Rt8Vb1Nc6Jf5Gs0Ya2We7Ui4Ok9B") },
        { QStringLiteral("twitterSourceToken"), QStringLiteral("QBNetLinkDemo") },
        // The product's web address the microblog shows beside each status.
        { QStringLiteral("twitterClientURL"), QStringLiteral("https://tavik.org/") },
        { QStringLiteral("readitlaterAddApiKey"),
          QStringLiteral("7k2m9q41d8w3r6t0y5X2pa7c3B9L604e") },
        { QStringLiteral("readitlaterAuthApiKey"),
          QStringLiteral("h4jk8s13P6d29ne57cB3b40Z16v8mq2W") },
        { QStringLiteral("evernoteConsumerKey"), QStringLiteral("tavik") },
        { QStringLiteral("evernoteConsumerSecret"), QStringLiteral("7dfa9a466687a5ea") },
        { QStringLiteral("bitlyLogin"), QStringLiteral("tavik") },
        { QStringLiteral("bitlyApiKey"), QStringLiteral("R_afd87af5f12632ccc35664d8d1cbd20e") },
        { QStringLiteral("bitlyShortDomain"), QStringLiteral("j.mp") },
        { QStringLiteral("keyedShortenerKey"), QStringLiteral("5e0b8d17c46a93f2e8b05d71a2c9f634") },
        { QStringLiteral("keyedShortenerAppId"), QStringLiteral("Tavik") },
        { QStringLiteral("flickrApiKey"), QStringLiteral("c9a1c63a2685e88e352bdb3ed99d3f25") },
    };
}

void SharingSettings::registerDefaults()
{
    // Registered defaults answer a key only while nothing else is set for it, so a configured
    // value overrides these.
    UserDefaults::standardUserDefaults().registerDefaults(builtInDefaults());
}

QString SharingSettings::value(const QString &key)
{
    const QString configured = UserDefaults::standardUserDefaults().stringForKey(key);
    // Tested with isNull(), not isEmpty(), so a non-null empty string from the defaults is
    // returned as it is rather than replaced by the built-in value.
    if (!configured.isNull())
        return configured;
    // A key missing from the table gives an invalid QVariant, whose toString() is a null string.
    return builtInDefaults().value(key).toString();
}

} // namespace tavik
