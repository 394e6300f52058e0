#pragma once

#include "data/records/Article.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace tavik {

class GoogleConnector;

// The reader service and synchronisation engine operations the article list
// uses; every call blocks and runs on a worker.
class ArticleListServices
{
public:
    virtual ~ArticleListServices() = default;

    // The continuation token the next item-id request continues from.
    virtual void setContid(const QString &contid) = 0;
    // The item ids of a search, in the service's order; empty on failure.
    virtual QStringList searchItemIds(const QString &text) = 0;
    // The articles of these item ids; empty on failure.
    virtual QList<ArticlePtr> itemDetails(const QStringList &itemIds) = 0;
    // Lists the stream's older item ids into the store; false on failure.
    // `streams` is a query fragment of "s=<escaped id>&" pieces.
    virtual bool loadAllIDsFromGoogleSince(const QString &since, const QString &streams,
                                           const QString &number, bool updateTimestamp,
                                           int initial)
        = 0;
    // Fetches and stores the articles of the ids listed but not yet fetched.
    virtual void loadArticlesForNonFetchedIDs(int initial) = 0;
};

// The services over the reader client; the two item-id operations belong to
// the synchronisation engine, which hands them in (without them an exhausted
// list fetches nothing and stays exhausted).
class GoogleConnectorListServices : public ArticleListServices
{
public:
    using LoadIDs = std::function<bool(const QString &since, const QString &streams,
                                       const QString &number, bool updateTimestamp, int initial)>;
    using LoadArticles = std::function<void(int initial)>;

    explicit GoogleConnectorListServices(std::shared_ptr<GoogleConnector> connector,
                                         LoadIDs loadIDs = {}, LoadArticles loadArticles = {});

    void setContid(const QString &contid) override;
    QStringList searchItemIds(const QString &text) override;
    QList<ArticlePtr> itemDetails(const QStringList &itemIds) override;
    bool loadAllIDsFromGoogleSince(const QString &since, const QString &streams,
                                   const QString &number, bool updateTimestamp,
                                   int initial) override;
    void loadArticlesForNonFetchedIDs(int initial) override;

private:
    std::shared_ptr<GoogleConnector> m_connector;
    LoadIDs m_loadIDs;
    LoadArticles m_loadArticles;
};

} // namespace tavik
