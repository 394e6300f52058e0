#pragma once

#include "app/window/WorkerFlows.h"
#include "data/records/Article.h"
#include "sync/SidebarNode.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QWidget;

namespace tavik {

class GoogleConnector;
class Sidebar;
class SyncEngine;

// The two sheets that act on one article: its tags and a new comment. The
// service is asked on a worker; only its YES changes the article, the TAGS
// section and the database, back on the main thread.
class ArticleSheets : public QObject
{
    Q_OBJECT

public:
    struct Parts
    {
        Sidebar *sidebar = nullptr;
        std::shared_ptr<GoogleConnector> connector;
        SyncEngine *engine = nullptr;
        QWidget *window = nullptr;
        SidebarAction tagAction;
        QObject *actionTarget = nullptr;
        // Reloads the visible list (a removed tag's own stream).
        std::function<void()> reloadList;
    };

    explicit ArticleSheets(Parts parts, QObject *parent = nullptr);

    // Window-modal sheets on the main window for `clickedArticle`.
    void openEditTagsSheet(const ArticlePtr &article);
    void openCommentSheet(const ArticlePtr &article);

    // The sheets' Save, with the typed text.
    void editTagsPanelSaveClicked(const ArticlePtr &article, const QString &tokens);
    void commentsPanelSaveClicked(const ArticlePtr &article, const QString &text);

    QWidget *openSheet() const { return m_sheet; }
    bool isIdle() const { return m_flows.isIdle(); }

private:
    QString tagId(const QString &name) const;
    void applyTagChanges(const ArticlePtr &article, const QStringList &added,
                         const QStringList &removed);

    Parts m_parts;
    QPointer<QWidget> m_sheet;
    WorkerFlows m_flows;
};

} // namespace tavik
