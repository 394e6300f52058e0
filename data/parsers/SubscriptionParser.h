#pragma once

#include "data/records/SubscriptionObject.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace tavik {

// Reads the subscription-list reply (the service's <object><list> form) into
// SubscriptionObjects, in reply order. Never throws.
class SubscriptionParser
{
public:
    // What one list reply gave.
    struct Reading
    {
        QList<SubscriptionObjectPtr> subscriptions;
        // The list was read to its end, well-formed, every entry naming its
        // feed (an empty list too): only then may it be the service's word
        // on what is subscribed. A list that broke off, or one with an entry
        // that names no feed, tells nothing of the feeds it does not list.
        bool whole = false;
    };
    Reading read(const QByteArray &utf8) const;
    Reading read(const QString &text) const { return read(text.toUtf8()); }

    // The subscriptions of a list read whole; none otherwise.
    QList<SubscriptionObjectPtr> parseXML(const QByteArray &utf8) const;
    QList<SubscriptionObjectPtr> parseXML(const QString &text) const
    {
        return parseXML(text.toUtf8());
    }
};

} // namespace tavik
