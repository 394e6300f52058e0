/*
 * Adapts the list model and its controller to ArticleListPort. Reads come from the model,
 * additions and removals go through the controller, and scrolling uses the callback given at
 * construction.
 */
#include "app/articles/ArticleListAdapter.h"

#include "reading/ArticleListController.h"
#include "reading/ArticleListModel.h"

namespace tavik {

ArticleListAdapter::ArticleListAdapter(ArticleListModel &model, ArticleListController &controller,
                                       std::function<void(qsizetype row)> scrollRowToVisible)
    : m_model(model)
    , m_controller(controller)
    , m_scrollRowToVisible(std::move(scrollRowToVisible))
{ }

QList<ArticlePtr> ArticleListAdapter::content() const
{
    return m_model.arrangedObjects();
}

ArticlePtr ArticleListAdapter::firstSelection() const
{
    const QList<ArticlePtr> selected = m_model.selectedObjects();
    // An empty selection gives nullptr.
    return selected.isEmpty() ? nullptr : selected.first();
}

void ArticleListAdapter::removeObject(const ArticlePtr &article)
{
    // The single article is wrapped in a one-element list for the controller.
    m_controller.removeObjectsFromArticlesArrayController({ article });
}

void ArticleListAdapter::addObjectsToArticlesArrayController(const QList<ArticlePtr> &articles)
{
    m_controller.addObjectsToArticlesArrayController(articles);
}

void ArticleListAdapter::scrollToSelection()
{
    const qsizetype row = m_model.selectedRow();
    // A negative row, meaning no selection, or an empty callback makes this a no-op.
    if (row >= 0 && m_scrollRowToVisible)
        m_scrollRowToVisible(row);
}

} // namespace tavik
