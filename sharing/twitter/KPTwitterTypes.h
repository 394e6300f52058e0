#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace tavik {

// The kinds of request the engine sends and of reply it expects; the numbers
// travel in each parsed object as "source_api_request_type".
namespace KPTwitterRequestType {
enum : qint32 {
    Statuses = 0,
    Replies = 1,
    DirectMessages = 2,
    AccountManagement = 3,
    UserInformation = 4,
    StatusSend = 5,
    DirectMessageSend = 6,
};
// The label a connection's description starts with.
QString label(qint32 requestType);
} // namespace KPTwitterRequestType

namespace KPTwitterResponseType {
enum : qint32 {
    Statuses = 0,
    Status = 1,
    Users = 2,
    User = 3,
    DirectMessages = 4,
    DirectMessage = 5,
    Generic = 6,
    Image = 7,
    Miscellaneous = 8,
};
} // namespace KPTwitterResponseType

// Request parameters in the order they were added; the query string keeps it.
using KPTwitterParameters = QList<QPair<QString, QString>>;

} // namespace tavik
