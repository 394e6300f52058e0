/*
 * Shows article HTML in a web view whose pages can come only from the program's own scheme.
 * loadPreviewPage numbers each page and hands its served bytes to PreviewSchemeHandler under a
 * mutex: the doctype, then a policy meta element and an optional base element, then the rest. It
 * then loads the numbered address, and the handler answers that request and the design-file and
 * image-cache requests the page makes. PreviewPage and RoutedWindowPage follow no link and pass
 * http and https targets out through linkClicked.
 */
#include "app/ArticlePreview.h"

#include "data/images/CacheImgOperation.h"
#include "reading/PreviewAddresses.h"

#include <QBuffer>
#include <QFile>
#include <QMutex>
#include <QRegularExpression>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

namespace tavik {

namespace {

// Anything of a kind not listed here falls back to default-src 'none' and is blocked; style sheets
// load only from the program's scheme or inline.
const QByteArray ContentSecurityPolicy = QByteArrayLiteral(
    "default-src 'none'; img-src tvkpreview: http: https: data:; "
    "style-src tvkpreview: 'unsafe-inline'; font-src tvkpreview: http: https:; "
    "media-src http: https:");

// Escapes for a double- or single-quoted attribute: a'b&c becomes a&#39;b&amp;c, since
// toHtmlEscaped leaves the single quote alone.
QByteArray attributeEscaped(const QString &text)
{
    return text.toHtmlEscaped().replace(QLatin1Char('\''), QLatin1String("&#39;")).toUtf8();
}

bool isWebLink(const QUrl &url)
{
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

// A window the page asks for (a link with a target): its first navigation
// goes the way a click does, and the page goes.
class RoutedWindowPage : public QWebEnginePage
{
public:
    RoutedWindowPage(QWebEngineProfile *profile, ArticlePreview *view)
        : QWebEnginePage(profile, view)
        , m_view(view)
    { }

protected:
    // Whatever the first navigation is, the page schedules its own deletion and refuses it, so the
    // new window never shows anything.
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override
    {
        if (isWebLink(url))
            emit m_view->linkClicked(url);
        deleteLater();
        return false;
    }

private:
    ArticlePreview *m_view;
};

// Navigation is routed, never followed: only the program's own page loads.
class PreviewPage : public QWebEnginePage
{
public:
    PreviewPage(QWebEngineProfile *profile, ArticlePreview *view)
        : QWebEnginePage(profile, view)
        , m_view(view)
    { }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        // Sub-frame navigations are all refused.
        if (!isMainFrame)
            return false;
        // Clicked links are never followed; only http and https ones are reported, and other
        // schemes are dropped silently.
        if (type == NavigationTypeLinkClicked) {
            if (isWebLink(url))
                emit m_view->linkClicked(url);
            return false;
        }
        // Other main-frame navigations, such as the load() of a page address, pass only for the
        // program's scheme.
        return url.scheme() == QLatin1String(PreviewAddresses::Scheme);
    }
    QWebEnginePage *createWindow(WebWindowType) override
    {
        // The view keeps no window for the request; the returned page only routes its first
        // navigation.
        return new RoutedWindowPage(profile(), m_view);
    }
    // Console messages of the page are dropped.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &, int,
                                  const QString &) override
    { }

private:
    ArticlePreview *m_view;
};

} // namespace

// Serves the current page, the design's files and the image cache's files by
// hash name, and nothing else.
class PreviewSchemeHandler : public QWebEngineUrlSchemeHandler
{
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    // Only the latest page is kept, so a request for an earlier page's number fails.
    void setPage(quint64 number, const QByteArray &page)
    {
        QMutexLocker locker(&m_mutex);
        m_pageNumber = QString::number(number);
        m_page = page;
    }
    void setDesignDirectory(const QString &directory)
    {
        QMutexLocker locker(&m_mutex);
        m_designDirectory = directory;
    }

    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        // The work under the lock only picks the bytes; the reply is made after the lock is
        // released.
        const PreviewAddresses::Target target = PreviewAddresses::resolve(job->requestUrl());
        QByteArray body;
        QByteArray type;
        {
            QMutexLocker locker(&m_mutex);
            switch (target.kind) {
            case PreviewAddresses::Kind::Page:
                // A stale address, such as one from a page shown before, gets UrlNotFound instead
                // of the current content.
                if (target.name != m_pageNumber) {
                    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
                    return;
                }
                body = m_page;
                type = "text/html;charset=utf-8";
                break;
            case PreviewAddresses::Kind::DesignFile:
                body = readFile(m_designDirectory + QLatin1Char('/') + target.name);
                // Only .css names get a text type; other design files are sent as plain bytes.
                type = target.name.endsWith(QLatin1String(".css")) ? "text/css" : "application/octet-stream";
                break;
            case PreviewAddresses::Kind::CachedImage:
                body = readFile(CacheImgOperation::imageCacheFolder() + QLatin1Char('/') + target.name);
                type = "image/*";
                break;
            // Unknown addresses leave body null and fail below.
            case PreviewAddresses::Kind::None:
                break;
            }
        }
        // A null body means not found; an empty file still replies, as readFile returns a non-null
        // empty array for it.
        if (body.isNull()) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        // The buffer is parented to the job, so it lives as long as the reply needs it.
        auto *buffer = new QBuffer(job);
        buffer->setData(body);
        job->reply(type, buffer);
    }

private:
    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QByteArray data = file.readAll();
        // Turns an empty read into a non-null empty array, keeping "empty file" apart from "cannot
        // open" (null).
        return data.isNull() ? QByteArray("") : data;
    }

    QMutex m_mutex;
    QString m_pageNumber;
    QByteArray m_page;
    QString m_designDirectory;
};

void ArticlePreview::registerScheme()
{
    QWebEngineUrlScheme scheme(PreviewAddresses::Scheme);
    // The Host syntax gives addresses with a host part, and SecureScheme lets their pages be
    // treated as secure.
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
}

ArticlePreview::ArticlePreview(QWidget *parent)
    : QWebEngineView(parent)
    , m_profile(std::make_unique<QWebEngineProfile>())
{
    setObjectName(QStringLiteral("webview"));
    // The handler is parented to the profile, so it lives exactly as long as the profile does.
    m_handler = new PreviewSchemeHandler(m_profile.get());
    m_profile->installUrlSchemeHandler(PreviewAddresses::Scheme, m_handler);
    QWebEngineSettings *settings = m_profile->settings();
    // The page's own scripts never run; the program's scripts still do.
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    // The policy meta element still decides which remote kinds the page may load.
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    // The page uses this view's own profile, so the scheme handler and the settings above apply to
    // it.
    auto *page = new PreviewPage(m_profile.get(), this);
    setPage(page);
    setContextMenuPolicy(Qt::NoContextMenu);
}

ArticlePreview::~ArticlePreview()
{
    // The page must go before its profile.
    delete page();
}

void ArticlePreview::setDesignDirectory(const QString &directory)
{
    m_handler->setDesignDirectory(directory);
}

QByteArray ArticlePreview::servedPage(const QString &html, const QString &baseUrl)
{
    static const QRegularExpression doctype(QStringLiteral("^\\s*<!doctype[^>]*>"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = doctype.match(html);
    // Without a doctype the split is 0, and the inserted elements come first; a leading doctype
    // must stay first for standards mode.
    const qsizetype split = match.hasMatch() ? match.capturedEnd() : 0;
    QByteArray page = html.left(split).toUtf8();
    page += "<meta http-equiv=\"Content-Security-Policy\" content=\"" + ContentSecurityPolicy + "\">";
    const QUrl base(baseUrl);
    // Only an absolute http or https base is written, so relative links and images resolve against
    // the article's site.
    if (base.isValid() && (base.scheme() == QLatin1String("http") || base.scheme() == QLatin1String("https")))
        page += "<base href=\"" + attributeEscaped(base.toString()) + "\">";
    page += html.mid(split).toUtf8();
    return page;
}

void ArticlePreview::loadPreviewPage(const QString &html, const QString &baseUrl)
{
    m_previewContent = html;
    // Each page gets a new number: the first load uses 1, the next 2. The handler then serves only
    // the newest number.
    ++m_pageNumber;
    // The handler gets the page before load() is called, so the request that load starts finds it.
    m_handler->setPage(m_pageNumber, servedPage(html, baseUrl));
    load(QUrl(PreviewAddresses::page(m_pageNumber)));
}

} // namespace tavik
