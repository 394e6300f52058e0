#pragma once

#include "data/records/Article.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace tavik {

// The reply half of the item-contents request in JSON: one Article per entry
// of "items", in reply order. Never throws; a reply that is not JSON or has no
// "items" gives an empty list.
class ItemDetailsParser
{
public:
    static QList<ArticlePtr> parse(const QByteArray &utf8);

    // The state flags a category stream id sets, matched on its end:
    // ".../com.google/read" clears unread, ".../com.google/starred" sets
    // favored, and so on. Answers false for a category that sets nothing.
    static bool applyCategory(Article &article, const QString &category);
};

} // namespace tavik
