/*
 * Checks whether the stored service replies are enough to build the sidebar without the network.
 * Each archive is loaded through a Loader, unarchived to a string by decodedReply, and then tested
 * for presence or parsed for entries. Only the loader is injected, so the check can be fed
 * archives directly.
 */
#include "app/core/StoredDataCheck.h"

#include "data/archives/DataStorer.h"
#include "data/parsers/SubscriptionParser.h"
#include "data/parsers/UnreadParser.h"
#include "platform/KeyedUnarchiver.h"

namespace tavik {

QString StoredDataCheck::decodedReply(const QByteArray &archive)
{
    // A null archive stands for an absent one and yields a null text.
    if (archive.isNull())
        return {};
    const std::optional<QVariant> root = KeyedUnarchiver::unarchiveVariantWithData(archive);
    // A root of any type other than a string counts as not decodable.
    if (!root || root->typeId() != QMetaType::QString)
        return {};
    return root->toString();
}

bool StoredDataCheck::archivesComplete()
{
    return archivesComplete(&DataStorer::loadPersistent);
}

bool StoredDataCheck::archivesComplete(const Loader &load)
{
    bool missing = false;

    // Subscriptions must both decode and parse to at least one entry.
    const QString subscriptions = decodedReply(load(QStringLiteral("allSubscriptions")));
    if (subscriptions.isNull() || SubscriptionParser().parseXML(subscriptions).isEmpty())
        missing = true;

    if (decodedReply(load(QStringLiteral("subscriptionsOrder"))).isNull())
        missing = true;

    // An absent archive parses as the empty text: no entries.
    const QString unread = decodedReply(load(QStringLiteral("unreadCounts")));
    const qsizetype unreadEntries = UnreadParser().parseXML(unread.isNull() ? QString() : unread).size();

    const bool tagsPresent = !decodedReply(load(QStringLiteral("allTags"))).isNull();
    // Every archive is loaded and decoded even after one is found missing; all four conditions
    // decide the result together.
    return tagsPresent && !missing && unreadEntries > 0;
}

} // namespace tavik
