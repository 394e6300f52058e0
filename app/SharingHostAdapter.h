#pragma once

#include "sharing/sendto/SharingHost.h"

#include <QPointer>
#include <QUrl>
#include <functional>

class QWidget;

namespace tavik {

// The sharing controllers' view of the window: the article list's selected
// article, the preview's selected text, the window's link openers. There
// are no web tabs yet, so the Articles tab is always the selected one, and
// no row counts as clicked outside a click's own action.
class SharingHostAdapter : public SharingHost
{
public:
    struct Window
    {
        QPointer<QWidget> window;
        std::function<ArticlePtr()> selectedArticle;
        std::function<QString()> currentSelection;
        std::function<void(const QUrl &)> openUrlInTab;
        std::function<void(const QUrl &)> openURLInDefaultBrowser;
        // The desktop's handler for the mail link; QDesktopServices by default.
        std::function<void(const QUrl &)> openMail;
    };

    explicit SharingHostAdapter(Window window);

    SendToContext sendToContext() override;
    void openUrlInTab(const QString &url) override;
    void openURLInDefaultBrowser(const QString &url) override;
    void openMailLink(const QString &mailto) override;
    // The shell's notices are not built yet: the callers show alerts.
    bool showWithNotification() override { return false; }
    void growlNotify(const QByteArray &, const QString &, const QString &, const QString &,
                     int) override
    { }

private:
    Window m_window;
};

} // namespace tavik
