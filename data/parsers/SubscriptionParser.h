#pragma once

#include "data/records/SubscriptionObject.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace tavik {

// Reads the subscription-list reply (the service's <object><list> form) into
// SubscriptionObjects, in reply order. Never throws; text that is not XML gives
// an empty list.
class SubscriptionParser
{
public:
    QList<SubscriptionObjectPtr> parseXML(const QByteArray &utf8) const;
    QList<SubscriptionObjectPtr> parseXML(const QString &text) const
    {
        return parseXML(text.toUtf8());
    }
};

} // namespace tavik
