/*
 * Turns an item's Atom categories into its flags in one pass. The label picks a state flag, and a
 * term with at least four slash-separated parts can also mark a share or add a user label.
 */
#include "data/records/EntryCategories.h"

#include <optional>

namespace tavik {

EntryFlags flagsFromCategories(const QList<EntryCategory> &categories,
                               const std::function<QString()> &selfUserID)
{
    EntryFlags flags;
    flags.foreignBroadcast = QStringLiteral("");
    if (categories.isEmpty())
        return flags;

    std::optional<QString> self;
    // Asks selfUserID at most once, and only when a broadcast term needs it; a missing callback
    // gives a null id.
    auto ownId = [&]() -> const QString & {
        if (!self)
            self = selfUserID ? selfUserID() : QString();
        return *self;
    };

    // Any category at all makes the item unread, unless a "read" category clears it.
    flags.unread = true;
    for (const EntryCategory &category : categories) {
        const QString &label = category.label;
        if (label == QLatin1String("read"))
            flags.unread = false;
        else if (label == QLatin1String("starred"))
            flags.favored = true;
        else if (label == QLatin1String("fresh"))
            flags.fresh = true;
        else if (label == QLatin1String("like"))
            flags.like = true;
        else if (label == QLatin1String("broadcast-friends"))
            flags.broadcastFriends = true;
        else if (label == QLatin1String("link"))
            flags.isLink = true;
        else if (label == QLatin1String("post"))
            flags.isPost = true;

        // For "user/123/label/News" the parts are user, 123, label and News, so parts.at(2) is
        // "label" and "News" is added; a state term has "state" there and adds nothing.
        const QStringList parts = category.term.split(QLatin1Char('/'));
        if (parts.size() < 4)
            continue;
        if (label == QLatin1String("broadcast")) {
            // The user id sits in the second segment: the user's own share
            // carries their id, a followed person's share carries theirs.
            if (parts.at(1) == ownId())
                flags.shared = true;
            else
                flags.foreignBroadcast = category.term;
        }
        if (parts.at(2) == QLatin1String("label"))
            flags.labels.append(label);
    }
    return flags;
}

} // namespace tavik
