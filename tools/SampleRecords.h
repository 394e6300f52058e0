#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace tavik {

// The records of the stand-in's account. Times are microseconds since 1970
// unless a name says otherwise. Item bodies may hold the placeholder
// SampleRecords::BaseUrlPlaceholder where the stand-in's own address goes
// (its /images/ route), because the port is known only once it listens.

namespace SampleRecords {
inline const QString BaseUrlPlaceholder = QStringLiteral("@STANDIN@");
}

struct SampleUser
{
    QString userId; // 20 digits
    QString name;
    QString email;
};

struct SampleFriend
{
    QString userId;
    QString name;
    QString location;
};

struct SampleFeed
{
    QString streamId; // "feed/" + address
    QString title;
    QString htmlUrl;
    QStringList folders; // label names
    QString sortId; // 8 hex digits
    bool subscribed = true;
};

struct SampleEnclosure
{
    QString href;
    QString type;
    qint64 length = 0;
};

struct SampleComment
{
    QString id;
    QString userId;
    QString userName;
    QString text;
    qint64 timeUsec = 0;
};

struct SampleAnnotation
{
    QString userId;
    QString userName;
    QString text;
};

struct SampleShare
{
    QString friendId;
    qint64 timeUsec = 0;
};

struct SampleItem
{
    qint64 id = 0;
    QString streamId; // the feed (or the user's own notes source)
    QString originTitle;
    QString originHtmlUrl;
    QString title;
    QString link;
    QString author; // empty: unknown author
    QString body; // HTML
    bool bodyIsSummary = false;
    qint64 crawlUsec = 0;
    bool readStateLocked = false;
    QList<SampleEnclosure> enclosures;
    // The user's own streams the item is in, keyed by the part after
    // "user/<id>/" ("state/com.google/read", "label/Recipes"), with the time
    // it entered; and those it left, with the time it left.
    QHash<QString, qint64> streams;
    QHash<QString, qint64> removedStreams;
    QList<SampleComment> comments;
    QList<SampleAnnotation> annotations;
    QStringList likers; // user ids
    QList<SampleShare> shares; // by friends
};

} // namespace tavik
