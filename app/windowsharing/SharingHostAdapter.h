#pragma once

#include "sharing/sendto/SharingHost.h"

#include <QPointer>
#include <QUrl>
#include <functional>
#include <optional>

class QWidget;

namespace tavik {

// The sharing controllers' view of the window: the article list's selected
// and clicked articles, the shown web tab, the visible page's selected text,
// the window's link openers.
class SharingHostAdapter : public SharingHost
{
public:
    // A web tab shown in place of the Articles tab.
    struct WebTab
    {
        QString url; // null when the tab has none
        QString label;
        bool hasModel = false;
        bool hasController = false;
    };

    struct Window
    {
        QPointer<QWidget> window;
        std::function<ArticlePtr()> selectedArticle;
        // None while the Articles tab is shown.
        std::function<std::optional<WebTab>()> selectedWebTab;
        // The text selected in the visible page, the preview's or the tab's.
        std::function<QString()> currentSelection;
        std::function<void(const QUrl &)> openUrlInTab;
        std::function<void(const QUrl &)> openURLInDefaultBrowser;
        // The desktop's handler for the mail link; QDesktopServices by default.
        std::function<void(const QUrl &)> openMail;
        // The window's notices; without them every result is an alert.
        std::function<bool()> showWithNotification;
        std::function<void(const QByteArray &context, const QString &title,
                           const QString &description, const QString &name, int sequence)>
            growlNotify;
    };

    explicit SharingHostAdapter(Window window);

    // The article of the row the list's context menu is open for; null
    // outside that menu and its item's action.
    void setClickedArticle(const ArticlePtr &article) { m_clicked = article; }
    std::optional<WebTab> selectedWebTab() const;

    SendToContext sendToContext() override;
    void openUrlInTab(const QString &url) override;
    void openURLInDefaultBrowser(const QString &url) override;
    void openMailLink(const QString &mailto) override;
    bool showWithNotification() override;
    void growlNotify(const QByteArray &context, const QString &title, const QString &description,
                     const QString &name, int sequence) override;

private:
    Window m_window;
    ArticlePtr m_clicked;
};

} // namespace tavik
