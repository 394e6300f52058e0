/*
 * Classifies a stream id by trying tests in the enum's order: membership in the tag set, the
 * user-label form, a lookup of fixed state ids, then a suffix test and exact matches.
 * fetchesOlderItems() uses the same ids and label test to exclude the streams whose older items
 * are not fetched.
 */
#include "reading/StreamKind.h"

#include "data/records/LabelId.h"

#include <QHash>

namespace tavik {

StreamKind classifyStream(const QString &currentFeed, const QSet<QString> &allTags)
{
    // Tags win over every other test, so a tag whose text equals a fixed id is still a tag.
    if (allTags.contains(currentFeed))
        return StreamKind::Tag;
    if (LabelId::isUserLabel(currentFeed))
        return StreamKind::Folder;
    static const QHash<QString, StreamKind> fixed {
        { StreamIds::ReadingList, StreamKind::AllItems },
        { StreamIds::UnreadItems, StreamKind::UnreadItems },
        { StreamIds::Starred, StreamKind::Starred },
        { StreamIds::Liked, StreamKind::Liked },
        { StreamIds::OwnShared, StreamKind::OwnShared },
        { StreamIds::PeopleYouFollow, StreamKind::PeopleYouFollow },
    };
    // The own shared stream ends in "/broadcast" too, so this lookup must come before the suffix
    // test below.
    if (const auto it = fixed.constFind(currentFeed); it != fixed.constEnd())
        return it.value();
    // A friend's shared items; tested after the own ones, which end alike.
    if (currentFeed.endsWith(QLatin1String("/broadcast")))
        return StreamKind::OneFriend;
    if (currentFeed == StreamIds::Commented)
        return StreamKind::Commented;
    if (currentFeed == StreamIds::OwnNotes)
        return StreamKind::OwnNotes;
    if (currentFeed == StreamIds::Recommended)
        return StreamKind::Recommended;
    // Anything unrecognised, the search pseudo-stream included, lists as one feed.
    return StreamKind::SingleFeed;
}

bool fetchesOlderItems(const QString &currentFeed)
{
    // A label's name may end in "/broadcast" too: it is no friend's stream.
    return currentFeed != StreamIds::Recommended && currentFeed != StreamIds::Search
        && currentFeed != StreamIds::PeopleYouFollow
        && (LabelId::isUserLabel(currentFeed)
            || !currentFeed.endsWith(QLatin1String("/broadcast")));
}

} // namespace tavik
