#pragma once

#include <QString>

namespace tavik {

// The read-later service's client. URL, title and selection arrive encoded
// (the link hex-encoded, the texts as form values); name and password raw.
// Each call blocks for its one request.
class InstapaperAPI
{
public:
    bool saveURL(const QString &url, const QString &title, const QString &selection,
                 const QString &username, const QString &password) const;
    bool validateAccount(const QString &username, const QString &password) const;
};

} // namespace tavik
