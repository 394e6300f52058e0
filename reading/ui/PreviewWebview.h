#pragma once

#include <QString>
#include <QUrl>
#include <QWebEngineView>
#include <functional>

class QWebEngineProfile;
class QWebEngineLoadingInfo;

namespace tavik {

class PreviewPage;
class PreviewSchemeHandler;

// The article view. Pages are served from the program's own scheme to a
// profile of the view's own that keeps nothing on disk; feed scripts never
// run (scripts are off in the page settings, and the served page carries a
// policy that allows none), plugins are off, local files never load, frames
// never load. Navigation is routed, never followed: a click on a
// "tvkencl://" link asks for the enclosure menu, a click on an http or https
// link goes to the open-link handler (the desktop's browser until the window
// sets one), everything else is refused.
//
// Call PreviewSchemeHandler::registerUrlScheme() (PreviewWebview::
// registerUrlScheme()) before the application object exists.
//
// Main thread only.
class PreviewWebview : public QWebEngineView
{
    Q_OBJECT

public:
    explicit PreviewWebview(QWidget *parent = nullptr);
    ~PreviewWebview() override;

    // Registers the view's URL scheme; before the application object exists.
    static void registerUrlScheme();

    // Shows a rendered page; relative references in it resolve against
    // `baseUrl` when that is an http or https address. The same page as the
    // one shown does nothing; a null page only forgets the page shown (the
    // view keeps showing it). Every page gets an address of its own.
    void loadPreviewPage(const QString &page, const QUrl &baseUrl);
    // The page last shown, as rendered; null when none.
    QString previewContent() const { return m_previewContent; }
    // Shows an empty page and forgets the page shown.
    void clearWebpage();
    // The design folder the shown page takes its style sheet from.
    void setDesignDirectory(const QString &directory);

    // Where clicked http and https links go (the desktop's browser by default).
    void setOpenUrlHandler(std::function<void(const QUrl &)> handler);
    // What a click on a "tvkencl://" link does (nothing by default).
    void setShowEnclosuresHandler(std::function<void()> handler);
    // Drags carrying `mimeType` (the list's own article drags) are taken by
    // the view, not the page: their data goes to `dropped`. The drop counts
    // as refused all the same, so nothing is moved or copied.
    void setArticleDrop(const QString &mimeType, std::function<void(const QByteArray &)> dropped);

    // Text size: zoom steps of a factor 1.2, from -3 to +6 steps.
    static constexpr double TextSizeStepFactor = 1.2;
    static constexpr int MinimumTextSizeSteps = -3;
    static constexpr int MaximumTextSizeSteps = 6;
    bool canMakeTextLarger() const { return m_textSizeSteps < MaximumTextSizeSteps; }
    bool canMakeTextSmaller() const { return m_textSizeSteps > MinimumTextSizeSteps; }
    void makeTextLarger();
    void makeTextSmaller();
    int textSizeSteps() const { return m_textSizeSteps; }
    // The text-size commands: one step, counted in "previewsizefactor", only
    // while a page is shown and a step is left.
    void makeTLarger();
    void makeTSmaler();
    // Replays the steps counted in "previewsizefactor" (at start-up).
    void replayTextSizeFactor();

    // The page scrolling the window's key handling asks for.
    void scrollPreviewPageDown();
    void scrollPreviewPageUp();

    PreviewPage *previewPage() const { return m_page; }
    PreviewSchemeHandler *schemeHandler() const { return m_schemeHandler; }

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void applyTextSize();
    void reloadIfAborted(const QWebEngineLoadingInfo &info);
    bool carriesArticle(const QDropEvent *event) const;

    QWebEngineProfile *m_profile;
    PreviewSchemeHandler *m_schemeHandler;
    PreviewPage *m_page;
    QString m_previewContent;
    quint64 m_pageNumber = 0;
    quint64 m_reloadedPage = 0;
    int m_textSizeSteps = 0;
    std::function<void()> m_showEnclosures;
    QString m_articleMimeType;
    std::function<void(const QByteArray &)> m_articleDropped;
};

} // namespace tavik
