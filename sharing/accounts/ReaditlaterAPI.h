#pragma once

#include <QString>

namespace tavik {

// The Pocket-style read-later client. URL and title arrive encoded; name and
// password raw. Each call blocks for its one request.
class ReaditlaterAPI
{
public:
    bool saveURL(const QString &url, const QString &title, const QString &username,
                 const QString &password) const;
    bool validateAccount(const QString &username, const QString &password) const;
};

} // namespace tavik
