#pragma once

#include "data/records/Article.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <functional>

class QLabel;
class QMenu;

namespace tavik {

class PreviewWebview;

// The article view's links: a hovered link's address in place of the
// author line, the context menu (open in a tab or the browser, the
// article's page), and a click on the article's own link marking it
// clicked. Main thread.
class PreviewLinks : public QObject
{
    Q_OBJECT
public:
    struct Hooks
    {
        std::function<ArticlePtr()> selectedArticle;
        // Marks off the main thread.
        std::function<void(const ArticlePtr &)> markItemAsClicked;
        std::function<void(const QUrl &)> openUrlInTab;
        std::function<void(const QUrl &)> openURLInDefaultBrowser;
        // The desktop's browser by name; empty when unknown.
        std::function<QString()> browserName;
    };

    // The address line goes beside `articleauthorlabel`, in its layout.
    PreviewLinks(PreviewWebview *preview, QLabel *articleauthorlabel, Hooks hooks);

    QLabel *urllabel() const { return m_urllabel; }

    // What a hovered link (empty: none) shows.
    void mouseDidMoveOverElement(const QString &link);
    // After a routed click: the selected article is marked clicked when the
    // address is its link.
    void checkForLinkURL(const QUrl &url);
    // The engine's `standard` menu adapted for a click on `link` / `image`
    // (either may be empty); null: no menu.
    QMenu *contextMenuForElement(QMenu *standard, const QUrl &link, const QUrl &image);
    // The shown page's cached images: local address -> the remote address
    // it stands for. Their menu items open and copy the remote address.
    void setLocallyCachedImages(const QMap<QString, QString> &images);
    // An article dragged from the list onto the view: its link opens in a
    // tab.
    void articleDropped(const QByteArray &archivedArticle);

private:
    void showContextMenu(const QPoint &pos);
    QString articleLink() const;

    QPointer<PreviewWebview> m_preview;
    QPointer<QLabel> m_articleauthorlabel;
    QLabel *m_urllabel = nullptr;
    Hooks m_hooks;
    // By the local address as the engine hands it back (fully encoded).
    QHash<QString, QString> m_locallyCachedImages;
};

} // namespace tavik
