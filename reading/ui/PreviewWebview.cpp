/*
 * The article view. It builds an in-memory profile of its own with a request filter and the scheme
 * handler installed, plus a PreviewPage with scripts, plugins and most web features off, and gives
 * the page its link callbacks. loadPreviewPage stores each rendered page in the handler under a
 * fresh number and loads that number's address; reloadIfAborted retries that load once. Drags of
 * articles go to a callback, and text size is a zoom stepped between fixed bounds and counted in
 * the user defaults.
 */
#include "reading/ui/PreviewWebview.h"

#include "platform/UserDefaults.h"
#include "reading/PreviewAddresses.h"
#include "reading/ui/PreviewPage.h"
#include "reading/ui/PreviewSchemeHandler.h"

#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <cmath>

namespace tavik {

namespace {

// The user-defaults key that holds the net number of text-size steps the user took.
const QString SizeFactorKey = QStringLiteral("previewsizefactor");

// What the page may fetch at all: its own scheme and the web. The page's
// policy says the same; this holds even where a policy would not apply.
class PreviewRequestFilter : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        const QString scheme = info.requestUrl().scheme().toLower();
        const bool allowed = scheme == QLatin1String(PreviewAddresses::Scheme)
            || scheme == QLatin1String("http") || scheme == QLatin1String("https");
        // Any other scheme, file: included, is blocked before it is fetched.
        if (!allowed)
            info.block(true);
    }
};

void configure(QWebEngineSettings *settings)
{
    // Feed scripts never run; the program's own scripts run in their own
    // world, which this does not switch off.
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    settings->setAttribute(QWebEngineSettings::WebGLEnabled, false);
    settings->setAttribute(QWebEngineSettings::Accelerated2dCanvasEnabled, false);
    settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
    settings->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
    settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    settings->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    // Dropping something on the view never navigates; article drags are handled in dropEvent.
    settings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
}

} // namespace

PreviewWebview::PreviewWebview(QWidget *parent)
    : QWebEngineView(parent)
    // A profile without a storage name keeps cookies, cache and history in
    // memory only, and is the only one that knows the scheme.
    , m_profile(new QWebEngineProfile(this))
    , m_schemeHandler(new PreviewSchemeHandler(m_profile))
    , m_page(new PreviewPage(m_profile, this))
{
    m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    // The filter is a child of the profile, so it lives exactly as long as the profile.
    m_profile->setUrlRequestInterceptor(new PreviewRequestFilter(m_profile));
    m_profile->installUrlSchemeHandler(PreviewAddresses::Scheme, m_schemeHandler);
    configure(m_page->settings());
    m_page->openLink = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    // Wrapped so that a handler set later through setShowEnclosuresHandler is the one called at
    // click time; the link's address is not passed on.
    m_page->showEnclosures = [this](const QUrl &) {
        if (m_showEnclosures)
            m_showEnclosures();
    };
    // Every loading change is checked for an aborted load of the current page.
    connect(m_page, &QWebEnginePage::loadingChanged, this, &PreviewWebview::reloadIfAborted);
    setPage(m_page);
    setContextMenuPolicy(Qt::NoContextMenu);
}

PreviewWebview::~PreviewWebview()
{
    // The page must go before the profile it runs in.
    setPage(nullptr);
    // Deleted here explicitly, after being detached, rather than left to the view's own child
    // clean-up along with the profile.
    delete m_page;
}

void PreviewWebview::registerUrlScheme()
{
    PreviewSchemeHandler::registerUrlScheme();
}

void PreviewWebview::loadPreviewPage(const QString &page, const QUrl &baseUrl)
{
    // Only a non-null equal page is skipped. After clearWebpage the content is null, so the same
    // page loads again.
    if (!m_previewContent.isNull() && m_previewContent == page)
        return;
    m_previewContent = page;
    if (page.isNull())
        return;
    // A fresh address per page: the page is served, never set as a string,
    // so it has the scheme's origin and no size limit.
    const QUrl address(PreviewAddresses::page(++m_pageNumber));
    // The handler gets the page before the load starts, so the request for the new address finds
    // it; the previous page is dropped there.
    m_schemeHandler->setCurrentPage(m_pageNumber, PreviewPolicy::servedPage(page, baseUrl));
    // Recorded as the awaited load, so PreviewPage accepts exactly this navigation.
    m_page->loadOwnPage(address);
}

// A link the page refused (it went to a tab or the browser) can be torn down
// after the next article's page has started, which then ends aborted, with
// no error, and the view stays blank. The article's page is loaded again,
// once.
void PreviewWebview::reloadIfAborted(const QWebEngineLoadingInfo &info)
{
    // Only the latest page's address counts; a failure of an older page's load is ignored.
    const QUrl current(PreviewAddresses::page(m_pageNumber));
    // Retries only a failure with no error domain, which is the abort case; a failure that carries
    // an error domain is left alone.
    if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus
        || info.errorDomain() != QWebEngineLoadingInfo::NoErrorDomain || info.url() != current
        || m_reloadedPage == m_pageNumber)
        return;
    // Recorded before loading, so if page 5's reload aborts again, m_reloadedPage already equals 5
    // and no further retry happens.
    m_reloadedPage = m_pageNumber;
    m_page->loadOwnPage(current);
}

void PreviewWebview::clearWebpage()
{
    loadPreviewPage(QStringLiteral("<html><body><br/></body></html>"), QUrl());
    // Forgotten afterwards, so makeTLarger and makeTSmaler do nothing, and the next page loads
    // even if it equals the last one.
    m_previewContent = QString();
}

void PreviewWebview::setDesignDirectory(const QString &directory)
{
    m_schemeHandler->setDesignDirectory(directory);
}

void PreviewWebview::setOpenUrlHandler(std::function<void(const QUrl &)> handler)
{
    m_page->openLink = std::move(handler);
}

void PreviewWebview::setShowEnclosuresHandler(std::function<void()> handler)
{
    m_showEnclosures = std::move(handler);
}

void PreviewWebview::setArticleDrop(const QString &mimeType,
                                    std::function<void(const QByteArray &)> dropped)
{
    m_articleMimeType = mimeType;
    m_articleDropped = std::move(dropped);
}

bool PreviewWebview::carriesArticle(const QDropEvent *event) const
{
    // All three are needed: a drop callback, a type to look for, and mime data carrying that type.
    return m_articleDropped && !m_articleMimeType.isEmpty() && event->mimeData()
        && event->mimeData()->hasFormat(m_articleMimeType);
}

void PreviewWebview::dragEnterEvent(QDragEnterEvent *event)
{
    if (!carriesArticle(event))
        return QWebEngineView::dragEnterEvent(event);
    event->acceptProposedAction();
}

void PreviewWebview::dragMoveEvent(QDragMoveEvent *event)
{
    if (!carriesArticle(event))
        return QWebEngineView::dragMoveEvent(event);
    event->acceptProposedAction();
}

void PreviewWebview::dropEvent(QDropEvent *event)
{
    if (!carriesArticle(event))
        return QWebEngineView::dropEvent(event);
    m_articleDropped(event->mimeData()->data(m_articleMimeType));
    // Ignored with no action, so the drag's source sees the drop as refused and neither moves nor
    // removes the article.
    event->setDropAction(Qt::IgnoreAction);
    event->ignore();
}

void PreviewWebview::applyTextSize()
{
    // The zoom is 1.2 to the power of the steps: for example, +2 gives 1.44, -3 about 0.579, and
    // +6 about 2.99.
    m_page->setZoomFactor(std::pow(TextSizeStepFactor, m_textSizeSteps));
}

void PreviewWebview::makeTextLarger()
{
    if (!canMakeTextLarger())
        return;
    ++m_textSizeSteps;
    applyTextSize();
}

void PreviewWebview::makeTextSmaller()
{
    if (!canMakeTextSmaller())
        return;
    --m_textSizeSteps;
    applyTextSize();
}

void PreviewWebview::makeTLarger()
{
    // The stored count changes only when a step is actually taken, so it moves together with the
    // zoom.
    if (!canMakeTextLarger() || m_previewContent.isNull())
        return;
    makeTextLarger();
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    defaults.setInteger(SizeFactorKey, qint32(defaults.integerForKey(SizeFactorKey) + 1));
}

void PreviewWebview::makeTSmaler()
{
    if (!canMakeTextSmaller() || m_previewContent.isNull())
        return;
    makeTextSmaller();
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    defaults.setInteger(SizeFactorKey, qint32(defaults.integerForKey(SizeFactorKey) - 1));
}

void PreviewWebview::replayTextSizeFactor()
{
    // Steps are added to the current count one at a time, up to the bounds. For example, starting
    // from 0, a stored 10 stops at +6 and a stored -5 stops at -3.
    const qint64 steps = UserDefaults::standardUserDefaults().integerForKey(SizeFactorKey);
    for (qint64 i = 0; i < steps && canMakeTextLarger(); ++i)
        makeTextLarger();
    for (qint64 i = 0; i > steps && canMakeTextSmaller(); --i)
        makeTextSmaller();
}

void PreviewWebview::scrollPreviewPageDown()
{
    // Runs in the application world, which page scripts being off does not switch off. It scrolls
    // by 90% of the window height, for example 720 pixels of 800; scrolling up uses the same
    // distance.
    m_page->runJavaScript(QStringLiteral("window.scrollBy(0, window.innerHeight * 0.9)"),
                          QWebEngineScript::ApplicationWorld);
}

void PreviewWebview::scrollPreviewPageUp()
{
    m_page->runJavaScript(QStringLiteral("window.scrollBy(0, -window.innerHeight * 0.9)"),
                          QWebEngineScript::ApplicationWorld);
}

} // namespace tavik
