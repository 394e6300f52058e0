#pragma once

#include "sharing/sendto/SendToItemChoice.h"
#include "sharing/sendto/SendToServices.h"

#include <QString>

namespace tavik {

// The addresses the send-to actions open, as pure functions.
class SendToLinks
{
public:
    SendToLinks() = delete;

    // The link as the services take it: hex of the escaped link, so it
    // cannot split the query it stands in ("a c" -> "%61%25%32%30%63").
    static QString encodedLink(const QString &link);

    // A browser row's path and query (without the endpoint's origin): the
    // link encoded, title and selection as form values.
    static QString browserRowPath(const SendToServices::Row &row, const QString &link,
                                  const QString &title, const QString &selection);
    // The whole address on the row's endpoint.
    static QString browserRowUrl(const SendToServices::Row &row, const QString &link,
                                 const QString &title, const QString &selection);

    // "mailto:?subject=...&body=...<link>", every part percent-encoded with
    // the reserved characters too; the link follows the body directly.
    static QString mailLink(const SendToItemChoice::MailItem &item);
};

} // namespace tavik
