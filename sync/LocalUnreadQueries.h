#pragma once

#include "data/records/Article.h"

#include <QList>

namespace tavik {

// Unread totals and the latest unread articles, read from the local store
// without asking the service. Any thread.
class LocalUnreadQueries
{
public:
    // The number of unread rows of `articles`; a positive total is also
    // kept in the user default "dbUnreadCount".
    static int getUnreadCountFromDB();
    // The unread articles among the 25 newest of the store, newest first.
    static QList<ArticlePtr> getLatestUnreadFromDB();

    static constexpr int LatestLimit = 25;
};

} // namespace tavik
