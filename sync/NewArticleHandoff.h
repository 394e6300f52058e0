#pragma once

#include "data/records/Article.h"

#include <QList>

namespace tavik {

struct Notification;
class SyncContext;

// New articles on their way from the loader's worker to the visible list and
// the user's notices. The loader posts its notification and then hands the
// batch over itself with a waiting hop, so that it cannot run ahead of the
// visible list; the notification's observers therefore do nothing (a
// callback on a worker must never wait for the main thread).
class NewArticleHandoff
{
public:
    explicit NewArticleHandoff(SyncContext &context);

    // Worker side: run the main-thread receivers and wait.
    void handOver(const QList<ArticlePtr> &articles);
    void handOverOnStartup(const QList<ArticlePtr> &articles);

    // Observers of "addedNewArticles", "addedNewArticlesOnStartup" and "eHint".
    void addedNewArticles(const Notification &notification);
    void addedNewArticlesOnStartup(const Notification &notification);
    void showEHint(const Notification &notification);
    void showEHintOnMain(const Notification &notification);

    // Main thread.
    void addedNewArticlesOnMain(const QList<ArticlePtr> &articles);
    void addedNewArticlesOnStartupOnMain(const QList<ArticlePtr> &articles);

private:
    void deliverNotices(const QList<ArticlePtr> &articles, int &counted);
    QStringList folderIDsOf(const Article &article) const;
    void insertIntoList(const QList<ArticlePtr> &candidates);

    SyncContext &m_context;
};

} // namespace tavik
