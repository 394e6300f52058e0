/*
 * Adapts the reader client to the list's service interface. The continuation token, search and
 * item details go straight to the shared connector. The two item-id operations run the callbacks
 * given to the constructor, and with no callback they do nothing: the id load reports false and
 * the article load returns.
 */
#include "reading/ArticleListServices.h"

#include "data/parsers/SearchParser.h"
#include "data/reader/GoogleConnector.h"

namespace tavik {

GoogleConnectorListServices::GoogleConnectorListServices(std::shared_ptr<GoogleConnector> connector,
                                                         LoadIDs loadIDs, LoadArticles loadArticles)
    : m_connector(std::move(connector))
    , m_loadIDs(std::move(loadIDs))
    , m_loadArticles(std::move(loadArticles))
{ }

void GoogleConnectorListServices::setContid(const QString &contid)
{
    m_connector->set_contid(contid);
}

QStringList GoogleConnectorListServices::searchItemIds(const QString &text)
{
    return SearchParser().parseXML(m_connector->getIDSForSearch(text));
}

QList<ArticlePtr> GoogleConnectorListServices::itemDetails(const QStringList &itemIds)
{
    // A failed request (an empty optional) gives an empty list.
    return m_connector->getItemDetails(itemIds).value_or(QList<ArticlePtr>());
}

bool GoogleConnectorListServices::loadAllIDsFromGoogleSince(const QString &since,
                                                            const QString &streams,
                                                            const QString &number,
                                                            bool updateTimestamp, int initial)
{
    // Short-circuits, so an empty std::function is never called, which would throw.
    return m_loadIDs && m_loadIDs(since, streams, number, updateTimestamp, initial);
}

void GoogleConnectorListServices::loadArticlesForNonFetchedIDs(int initial)
{
    if (m_loadArticles)
        m_loadArticles(initial);
}

} // namespace tavik
