#include "sync/NewArticleRules.h"

#include "sync/SyncContext.h"

namespace tavik {

NewArticleRules::NoticePlan NewArticleRules::planNotices(const QList<ArticlePtr> &articles)
{
    NoticePlan plan;
    for (int i = 0; i < articles.size(); ++i) {
        const Article &article = *articles.at(i);
        if (article.isLink() || article.isPost())
            continue;
        ++plan.counted;
        if (plan.counted > MaxSingleNotices)
            ++plan.overflow;
        else
            plan.single.append(i);
    }
    return plan;
}

bool NewArticleRules::belongsToList(const Article &article, const QString &currentFeed,
                                    const QStringList &folderIDs)
{
    if (folderIDs.contains(currentFeed))
        return true;
    if (article.sourceID() == currentFeed || currentFeed == SyncContext::ReadingList)
        return true;
    return currentFeed == SyncContext::AllUnread && article.unread() && !article.isLink()
        && !article.isPost();
}

bool NewArticleRules::belongsToListOnStartup(const Article &article, const QString &currentFeed)
{
    if (article.sourceID() == currentFeed || currentFeed == SyncContext::ReadingList)
        return true;
    return currentFeed == SyncContext::AllUnread && article.unread();
}

bool NewArticleRules::isDuplicate(const Article &article, const QSet<QString> &listedPostIDs,
                                  bool listIsEmpty)
{
    if (listIsEmpty)
        return false;
    return article.isLink() || article.isPost() || listedPostIDs.contains(article.postID());
}

} // namespace tavik
