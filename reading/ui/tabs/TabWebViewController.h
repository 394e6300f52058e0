#pragma once

#include <QUrl>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;
class QWebEngineLoadingInfo;
class QWebEngineProfile;
class QWebEngineView;

namespace tavik {

struct FakeModel;
class TabWebPage;

// One web tab: its bar (back, forward, reload or stop, site icon, address
// field), the page and the hover line. `url` follows what the page shows or
// loads, the model's `url` stays what the tab was opened with.
class TabWebViewController : public QWidget
{
    Q_OBJECT
public:
    // The address field's text keeps this margin at each side, for the icons
    // drawn over it.
    static constexpr int AddressBarSideMargin = 19;

    TabWebViewController(QWebEngineProfile *profile, FakeModel *model, QWidget *parent = nullptr);
    ~TabWebViewController() override;

    FakeModel *model() const { return m_model; }
    QWidget *getView() { return this; }
    QWebEngineView *webview() const { return m_webview; }
    TabWebPage *page() const { return m_page; }
    QString url() const { return m_url; }
    void setUrl(const QString &url) { m_url = url; }
    bool isDownload() const { return m_isDownload; }
    // A response went to the download manager: no error page for it, and
    // the address returns to the page that was shown.
    void setIsDownload(bool isDownload);

    // Configures the page (fonts, scripts, the saved zoom once), clears the
    // history and loads the address.
    void loadRequest(const QUrl &url);
    // The address field's action.
    void takeStringURL();

    // The text-size commands in front of the tab: one zoom step while one
    // is left, counted in "tabwebviewtextfactor", which later tabs replay.
    void makeTLarger();
    void makeTSmaler();
    int textSizeSteps() const { return m_textSizeSteps; }

    // The context menu's ways out: the desktop's browser and its name.
    void setDefaultBrowser(std::function<void(const QUrl &)> open,
                           std::function<QString()> browserName)
    {
        m_openInDefaultBrowser = std::move(open);
        m_browserName = std::move(browserName);
    }
    // The engine's `standard` menu adapted for a click on `link` / `image`
    // (either may be empty).
    QMenu *contextMenuForElement(QMenu *standard, const QUrl &link, const QUrl &image);

    QLineEdit *urlField() const { return m_urlField; }
    QLabel *urllabel() const { return m_urllabel; }

signals:
    // A link for a new tab (Ctrl-click, a window the page opened).
    void openUrlInTabRequested(const QUrl &url);
    void titleChanged(const QString &title);
    void iconChanged(const QIcon &icon);
    void processingChanged(bool isProcessing);

private:
    void buildBar();
    void loadingChanged(const QWebEngineLoadingInfo &info);
    void showErrorPage(const QUrl &failedUrl, const QString &description);
    void setProcessing(bool processing);
    void updateButtons(bool loading);
    void colourAddressField();
    void applySavedZoomOnce();
    // Moves the zoom by `delta` steps within the views' limits; false when
    // none is left.
    bool stepTextSize(int delta);
    void showContextMenu(const QPoint &pos);

    FakeModel *m_model;
    QWebEngineView *m_webview = nullptr;
    TabWebPage *m_page = nullptr;
    QToolButton *m_backButton = nullptr;
    QToolButton *m_forwardButton = nullptr;
    QToolButton *m_reloadButton = nullptr;
    QLabel *m_iconImage = nullptr;
    QLineEdit *m_urlField = nullptr;
    QLabel *m_urllabel = nullptr;
    QString m_url;
    bool m_isDownload = false;
    bool m_didSetFontsize = false;
    int m_textSizeSteps = 0;
    bool m_showingErrorPage = false;
    std::function<void(const QUrl &)> m_openInDefaultBrowser;
    std::function<QString()> m_browserName;
};

} // namespace tavik
