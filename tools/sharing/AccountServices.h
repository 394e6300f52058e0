#pragma once

#include "tools/sharing/StandInService.h"

#include <QHash>
#include <QMap>
#include <QStringList>

namespace tavik {

// The read-later, Pocket-style and bookmark services on one port, over
// accounts kept in memory ("demo"/"demo" to begin with):
//
//   POST|GET /api/add, /api/authenticate   "201" saved, "200" valid, "403"
//   POST|GET /v2/add, /v2/auth             "200 OK", "401 Unauthorized"
//   POST /bookmarks, GET /bookmarks        Basic authorisation; JSON
//                                          {"message": ...}, 401
//
// The GET forms are accepted as the services accept them, so a test can
// show that the client never uses them.
class AccountServices : public StandInService
{
public:
    struct SavedItem
    {
        QString service; // "instapaper", "readitlater", "diigo"
        QString user;
        QString url;
        QString title;
        QString selection;
    };

    AccountServices();

    void addAccount(const QString &user, const QString &password);
    QList<SavedItem> savedItems();

private:
    bool isValid(const QString &user, const QString &password) const;

    QHash<QString, QString> m_accounts;
    QList<SavedItem> m_saved;
};

} // namespace tavik
