/*
 * Declares an ArticleListPort over the list model and controller. It holds references to both, so
 * they must outlive the adapter.
 */
#pragma once

#include "sync/ArticleListPort.h"

#include <functional>

namespace tavik {

class ArticleListController;
class ArticleListModel;

// The engine's view of the visible article list, over the list's
// controller and array controller.
class ArticleListAdapter : public ArticleListPort
{
public:
    ArticleListAdapter(ArticleListModel &model, ArticleListController &controller,
                       std::function<void(qsizetype row)> scrollRowToVisible);

    // Always true, because both references are bound at construction.
    bool hasController() const override { return true; }
    QList<ArticlePtr> content() const override;
    ArticlePtr firstSelection() const override;
    void removeObject(const ArticlePtr &article) override;
    void addObjectsToArticlesArrayController(const QList<ArticlePtr> &articles) override;
    void scrollToSelection() override;

private:
    ArticleListModel &m_model;
    ArticleListController &m_controller;
    // May be empty; scrollToSelection then skips scrolling.
    std::function<void(qsizetype row)> m_scrollRowToVisible;
};

} // namespace tavik
