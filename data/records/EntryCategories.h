#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace tavik {

// One Atom category of an item: "label" is the last segment of the stream id
// ("read"), "term" the full stream id ("user/<id>/state/com.google/read").
struct EntryCategory
{
    QString label;
    QString term;
};

// The states and labels an item's categories give it.
struct EntryFlags
{
    bool unread = false;
    bool favored = false;
    bool fresh = false;
    bool like = false;
    bool shared = false;
    bool broadcastFriends = false;
    bool isLink = false;
    bool isPost = false;
    QString foreignBroadcast; // "" when nobody else shared it
    QStringList labels; // the user's folders and tags, in category order
};

// The category rules of the item parser as one pure function. `selfUserID` is
// asked only when a share is to be told apart (asking may cost a request).
// Without any category the flags stay at the record's initial values.
EntryFlags flagsFromCategories(const QList<EntryCategory> &categories,
                               const std::function<QString()> &selfUserID);

} // namespace tavik
