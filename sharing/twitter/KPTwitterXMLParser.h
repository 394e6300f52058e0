#pragma once

#include "platform/Error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>

namespace tavik {

// The event-driven reader of the engine's XML replies. The four reply
// families share one set of rules and differ only in which element opens a
// top-level object and which open nested ones, so each family is a Variant.
class KPTwitterXMLParser
{
public:
    struct Variant
    {
        // The element that opens a top-level object; empty: the reply's
        // first element opens the one object.
        QString topLevel;
        // Elements inside a top-level object that open a nested dictionary.
        QStringList nested;
        // Elements whose text becomes an integer.
        QStringList integers;
    };

    static const Variant &statuses(); // "status" with a nested "user"
    static const Variant &users(); // "user" with a nested "status"
    static const Variant &messages(); // "direct_message" with "sender" and "recipient"
    static const Variant &misc(); // one object; "remaining_hits" an integer

    // The variant for a response type, none for the types that are not parsed.
    static std::optional<Variant> variantForResponseType(qint32 responseType);

    struct Result
    {
        // Dictionaries of element name to text, nested dictionary, date,
        // boolean or integer; each top-level one carries
        // "source_api_request_type".
        QVariantList parsedObjects;
        // Null on success; an empty or malformed reply is an error.
        Error error;
    };

    static Result parse(const QByteArray &xml, const Variant &variant, qint32 requestType);

    // Twitter's "EEE MMM dd HH:mm:ss Z yyyy" (C locale); invalid when the
    // text does not read that way.
    static QDateTime dateFromTwitterText(const QString &text);
};

} // namespace tavik
