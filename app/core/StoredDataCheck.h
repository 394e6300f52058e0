#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

namespace tavik {

// Whether the account's archives let the sidebar be built before the
// service has answered: the subscriptions (at least one), the folder order,
// the unread counts (at least one entry) and the tags must all be there and
// decode. An archive that does not decode counts as missing.
class StoredDataCheck
{
public:
    using Loader = std::function<QByteArray(const QString &key)>;

    // The account folder's archives by default.
    static bool archivesComplete();
    static bool archivesComplete(const Loader &load);

    // The archived reply text; null when absent or not decodable.
    static QString decodedReply(const QByteArray &archive);
};

} // namespace tavik
