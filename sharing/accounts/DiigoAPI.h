#pragma once

#include <QString>

namespace tavik {

// The bookmark service's client: Basic authorisation, JSON replies. URL and
// title arrive encoded; name and password raw. Each call blocks for its one
// request.
class DiigoAPI
{
public:
    bool saveURL(const QString &url, const QString &title, const QString &username,
                 const QString &password) const;
    bool validateAccount(const QString &username, const QString &password) const;
};

} // namespace tavik
