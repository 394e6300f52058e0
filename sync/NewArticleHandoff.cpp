#include "sync/NewArticleHandoff.h"

#include "data/store/SQLiteWrapper.h"
#include "platform/KeyedArchiver.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "sync/ArticleListPort.h"
#include "sync/NewArticleRules.h"
#include "sync/ShellPort.h"
#include "sync/SyncContext.h"
#include "sync/SyncState.h"

#include <QCoreApplication>
#include <QSet>

namespace {
QString tr(const char *text)
{
    return QCoreApplication::translate("NewArticleHandoff", text);
}
} // namespace

namespace tavik {

NewArticleHandoff::NewArticleHandoff(SyncContext &context)
    : m_context(context)
{ }

void NewArticleHandoff::handOver(const QList<ArticlePtr> &articles)
{
    MainThread::runSync([this, &articles] { addedNewArticlesOnMain(articles); });
}

void NewArticleHandoff::handOverOnStartup(const QList<ArticlePtr> &articles)
{
    MainThread::runSync([this, &articles] { addedNewArticlesOnStartupOnMain(articles); });
}

void NewArticleHandoff::addedNewArticles(const Notification &) { }

void NewArticleHandoff::addedNewArticlesOnStartup(const Notification &) { }

void NewArticleHandoff::showEHint(const Notification &notification)
{
    m_context.postToMain([this, notification] { showEHintOnMain(notification); });
}

void NewArticleHandoff::showEHintOnMain(const Notification &) { }

void NewArticleHandoff::addedNewArticlesOnMain(const QList<ArticlePtr> &articles)
{
    int counted = 0;
    deliverNotices(articles, counted);
    const QString currentFeed = m_context.state.currentFeed();
    if (!currentFeed.isEmpty()) {
        QList<ArticlePtr> candidates;
        for (const ArticlePtr &article : articles) {
            if (NewArticleRules::belongsToList(*article, currentFeed, folderIDsOf(*article)))
                candidates.append(article);
        }
        insertIntoList(candidates);
    }
    if (counted >= 1)
        m_context.post(QStringLiteral("wouldyoureloadsidebarplease"));
}

void NewArticleHandoff::deliverNotices(const QList<ArticlePtr> &articles, int &counted)
{
    const NewArticleRules::NoticePlan plan = NewArticleRules::planNotices(articles);
    counted = plan.counted;
    const QString title = tr("New article");
    const QString name = tr("New articles");
    int sequence = 0;
    for (int index : plan.single) {
        const Article &article = *articles.at(index);
        const QString headline
            = article.title().isEmpty() ? QString() : article.title() + QStringLiteral("\n\n");
        m_context.shell.growlNotify(KeyedArchiver::archivedDataWithRootObject(articles.at(index)),
                                    title, headline + article.feed(), name, sequence++);
    }
    if (plan.overflow > 0)
        m_context.shell.growlNotify(QByteArray(), title,
                                    tr("...and %1 more.").arg(plan.overflow), name, sequence);
}

QStringList NewArticleHandoff::folderIDsOf(const Article &article) const
{
    QStringList folders;
    if (article.sourceID().isEmpty())
        return folders;
    const EGODatabaseResult result = SQLiteWrapper::sharedManager().executeQuery(
        QStringLiteral("SELECT folderID from folderIDs where sourceID = ?"), { article.sourceID() });
    for (const EGODatabaseRow &row : result)
        folders.append(row.stringForColumn(QStringLiteral("folderID")));
    return folders;
}

void NewArticleHandoff::insertIntoList(const QList<ArticlePtr> &candidates)
{
    ArticleListPort &list = m_context.articleList;
    if (candidates.isEmpty() || !list.hasController())
        return;
    const QList<ArticlePtr> content = list.content();
    QSet<QString> listed;
    for (const ArticlePtr &article : content)
        listed.insert(article->postID());
    QList<ArticlePtr> collected;
    for (const ArticlePtr &article : candidates) {
        if (!NewArticleRules::isDuplicate(*article, listed, content.isEmpty()))
            collected.append(article);
    }
    if (!collected.isEmpty())
        list.addObjectsToArticlesArrayController(collected);
}

void NewArticleHandoff::addedNewArticlesOnStartupOnMain(const QList<ArticlePtr> &articles)
{
    const QString currentFeed = m_context.state.currentFeed();
    ArticleListPort &list = m_context.articleList;
    if (currentFeed.isEmpty() || !list.hasController()
        || list.content().size() >= NewArticleRules::StartupListLimit)
        return;
    QList<ArticlePtr> candidates;
    for (const ArticlePtr &article : articles) {
        if (NewArticleRules::belongsToListOnStartup(*article, currentFeed))
            candidates.append(article);
    }
    insertIntoList(candidates);
}

} // namespace tavik
