#pragma once

#include "tools/ReaderAccount.h"

#include <QByteArray>
#include <QPair>

namespace tavik {

// Items as the reader service sends them: Atom (the stream paths and the
// item-contents request with output=atom) and JSON (item contents without).
namespace ReaderItemReplies {

struct AtomContext
{
    // The stand-in's own address, put in for the placeholder in bodies.
    QString baseUrl;
    QString selfHref;
    QString title;
    QString continuation;
    // Friends' shared items: entries carry a "via" link naming the sharer.
    bool viaLinks = false;
    // The feed-level "alternate" link: the website of the one feed every
    // entry comes from, as the service tells it; empty for a mixed reply.
    QString alternateHref;
};

// The website the items share when they all come from one feed, else empty.
QString commonWebsite(const QList<const SampleItem *> &items);

// The item's categories as (term, label), terms with real user ids: states,
// item labels, and friends' shares ("user/<friend>/state/com.google/broadcast"
// with label "broadcast" beside the user's own "broadcast-friends").
QList<QPair<QString, QString>> categories(const ReaderAccount &account, const SampleItem &item);

QByteArray atomFeed(const ReaderAccount &account, const QList<const SampleItem *> &items,
                    const AtomContext &context);
// JSON categories carry only the user's own states and labels.
QByteArray itemsJson(const ReaderAccount &account, const QList<const SampleItem *> &items,
                     const QString &baseUrl);
// RFC 3339 in UTC, the form of <published> and <updated>.
QString rfc3339(qint64 usec);

} // namespace ReaderItemReplies
} // namespace tavik
