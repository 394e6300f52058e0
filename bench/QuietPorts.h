/*
 * Stub implementations of the sync engine's shell, article list and status ports, so the engine
 * can run in a benchmark without a user interface. Most calls do nothing; QuietList is the only
 * one that keeps state.
 */
#pragma once

// The engine's ports as the benchmarks need them: no window, no status line,
// an article list that only keeps what it is given.

#include "sync/ArticleListPort.h"
#include "sync/ShellPort.h"
#include "sync/StatusPort.h"

namespace tavik::bench {

class QuietShell final : public ShellPort
{
public:
    // Always reports stored data and a shown window, so code that branches on either takes that
    // path.
    bool checkIfWeHaveStoredData() override { return true; }
    void showUnreadOnIconAndTitle(int) override { }
    void cleanImageCache() override { }
    void checkForDefault() override { }
    void growlNotify(const QByteArray &, const QString &, const QString &, const QString &,
                     int) override
    { }
    bool isWindowShown() const override { return true; }
    void setLatestUnreadArticles(const QList<ArticlePtr> &) override { }
};

class QuietList final : public ArticleListPort
{
public:
    bool hasController() const override { return true; }
    // Returns a copy of the list in the order articles were added.
    QList<ArticlePtr> content() const override { return m_articles; }
    ArticlePtr firstSelection() const override { return {}; }
    // Removes every occurrence of the article.
    void removeObject(const ArticlePtr &article) override { m_articles.removeAll(article); }
    // Appends without checking for duplicates.
    void addObjectsToArticlesArrayController(const QList<ArticlePtr> &added) override
    {
        m_articles += added;
    }
    void scrollToSelection() override { }

private:
    QList<ArticlePtr> m_articles;
};

class QuietStatus final : public StatusPort
{
public:
    void applyStatusLine(const StatusLineState &) override { }
};

} // namespace tavik::bench
