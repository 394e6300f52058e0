#pragma once

#include "data/records/Article.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace tavik {

// The decisions of handing new articles to the visible list and to the
// user's notices, as pure functions.
class NewArticleRules
{
public:
    NewArticleRules() = delete;

    static constexpr int MaxSingleNotices = 4;
    static constexpr int StartupListLimit = 120;

    struct NoticePlan
    {
        // Indexes into the batch of the articles that get a notice of their
        // own; each notice's sequence number is its place in this list.
        QList<int> single;
        // Articles left over for the "...and %d more." summary.
        int overflow = 0;
        // Articles counted at all (neither link nor post items).
        int counted = 0;
    };
    // At most four single notices, the rest summed up; link and post items
    // never count.
    static NoticePlan planNotices(const QList<ArticlePtr> &articles);

    // Whether a new article belongs to the list showing `currentFeed`;
    // `folderIDs` are the folders of the article's subscription.
    static bool belongsToList(const Article &article, const QString &currentFeed,
                              const QStringList &folderIDs);
    // The full-cache variant: no folder match, and the all-unread list takes
    // link and post items too.
    static bool belongsToListOnStartup(const Article &article, const QString &currentFeed);
    // A link or post item counts as a duplicate in a list that holds
    // anything; otherwise the same postID does.
    static bool isDuplicate(const Article &article, const QSet<QString> &listedPostIDs,
                            bool listIsEmpty);
};

} // namespace tavik
