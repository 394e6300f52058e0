#pragma once

#include <QSet>
#include <QString>

namespace tavik {

// What kind of list a stream id stands for; decides the statement that lists
// it. The numbering is the order in which the tests are tried.
enum class StreamKind {
    Tag = 1,
    Folder,
    AllItems,
    UnreadItems,
    Starred,
    Liked,
    OwnShared,
    PeopleYouFollow,
    OneFriend,
    Commented,
    OwnNotes,
    Recommended,
    SingleFeed,
};

// Well-known stream ids of the list.
namespace StreamIds {
inline const QString ReadingList = QStringLiteral("user/-/state/com.google/reading-list");
inline const QString UnreadItems
    = QStringLiteral("user/-/state/com.google/reading-list?xt=user/-/state/com.google/read");
inline const QString Starred = QStringLiteral("user/-/state/com.google/starred");
inline const QString Liked = QStringLiteral("user/-/state/com.google/like");
inline const QString OwnShared = QStringLiteral("user/-/state/com.google/broadcast");
inline const QString PeopleYouFollow = QStringLiteral(
    "user/-/state/com.google/broadcast-friends?xt=user/-/state/com.google/created");
inline const QString Commented
    = QStringLiteral("user/-/state/com.google/broadcast-friends-comments?co=true");
inline const QString OwnNotes = QStringLiteral("user/-/state/com.google/created");
inline const QString Recommended = QStringLiteral("pop/topic/top/language/en");
// The sidebar's search pseudo-stream.
inline const QString Search = QStringLiteral("1.5");
} // namespace StreamIds

// The first test that holds decides: a tag of `allTags`, a user label
// ("user/<id>/label/" and a name, which may hold "/"), one of the fixed state
// streams, a friend's ".../broadcast", else a single feed (the search
// pseudo-stream included, and a feed whose address holds "/label/").
StreamKind classifyStream(const QString &currentFeed, const QSet<QString> &allTags);

// Whether an exhausted list asks the service for older items of its stream:
// not for the recommended, search and people-you-follow lists nor any
// ".../broadcast" stream, whose items the id query cannot reach.
bool fetchesOlderItems(const QString &currentFeed);

} // namespace tavik
