/*
 * Builds and drives one web tab: a bar with navigation buttons, an icon and an address field sits
 * above a web view, with a hover line below it. The constructor wires the page's signals, so
 * loading state, address, title and icon flow into the bar, the shared FakeModel and this widget's
 * own signals. loadRequest sets up the page and applies the saved zoom once, and loadingChanged
 * then drives the busy flag, the buttons and, on failure, an error page built from a bundled
 * template. Zoom steps are counted per tab, and their running sum is kept in user defaults.
 */
#include "reading/ui/tabs/TabWebViewController.h"

#include "platform/UserDefaults.h"
#include "reading/ui/PreviewWebview.h"
#include "reading/ui/tabs/FakeModel.h"
#include "reading/ui/tabs/TabWebPage.h"
#include "reading/ui/tabs/WebContextMenu.h"
#include "reading/ui/tabs/WebTabPolicy.h"

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <cmath>

// A static library's resources are registered only when something asks.
static void initWebResources()
{
    Q_INIT_RESOURCE(web);
}

namespace tavik {

namespace {

constexpr int IconSize = 14;
const QString TextFactorKey = QStringLiteral("tabwebviewtextfactor");
constexpr int DefaultFontSize = 15;
constexpr int DefaultFixedFontSize = 13;
constexpr int MinimumFontSizeWithoutPreference = 8;

// The error page replaces the failed one as data: it never counts as the
// tab's address.
bool isErrorPageAddress(const QUrl &url)
{
    return url.scheme() == QLatin1String("data");
}

QString errorPageTemplate()
{
    static const bool registered = [] {
        initWebResources();
        return true;
    }();
    Q_UNUSED(registered);
    QFile file(QStringLiteral(":/web/errorpage.html"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

TabWebViewController::TabWebViewController(QWebEngineProfile *profile, FakeModel *model,
                                           QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    m_webview = new QWebEngineView(this);
    // The page is parented to the view, so deleting the view in the destructor also deletes the
    // page.
    m_page = new TabWebPage(profile, m_webview);
    m_webview->setPage(m_page);
    // Ctrl-clicks and window requests from the page both end up as this widget's signal.
    m_page->setOpenInNewTab([this](const QUrl &url) { emit openUrlInTabRequested(url); });
    buildBar();
    m_webview->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_webview, &QWidget::customContextMenuRequested, this,
            &TabWebViewController::showContextMenu);

    connect(m_page, &QWebEnginePage::loadingChanged, this, &TabWebViewController::loadingChanged);
    connect(m_page, &QWebEnginePage::urlChanged, this, [this](const QUrl &url) {
        // The data: address of an error page and a download's response leave the tab's address as
        // it was.
        if (isErrorPageAddress(url) || m_isDownload)
            return;
        m_url = url.toString();
        m_urlField->setText(m_url);
    });
    connect(m_page, &QWebEnginePage::titleChanged, this, [this](const QString &title) {
        // An error page's title and an empty title never reach the tab bar.
        if (!isErrorPageAddress(m_page->url()) && !title.isEmpty())
            emit titleChanged(title);
    });
    connect(m_page, &QWebEnginePage::iconChanged, this, [this](const QIcon &icon) {
        if (icon.isNull())
            return;
        m_iconImage->setPixmap(icon.pixmap(IconSize, IconSize));
        emit iconChanged(icon);
    });
    connect(m_page, &QWebEnginePage::linkHovered, this, [this](const QString &link) {
        if (link.isEmpty()) {
            m_urllabel->clear();
            m_urllabel->hide();
            return;
        }
        // The hover line says where a click would go, checked at hover time: with Ctrl held, the
        // link opens in a new tab.
        const bool newTab = QGuiApplication::keyboardModifiers() & Qt::ControlModifier;
        m_urllabel->setText(newTab ? tr("%1 in new tab").arg(link) : link);
        m_urllabel->show();
    });
}

TabWebViewController::~TabWebViewController()
{
    m_page->triggerAction(QWebEnginePage::Stop);
    // The page must go before the profile it was made with, which may be
    // destroyed right after the tab.
    delete m_webview;
}

void TabWebViewController::buildBar()
{
    QStyle *style = QApplication::style();
    const auto button = [this](const QIcon &icon, const QString &tip) {
        auto *made = new QToolButton(this);
        made->setIcon(icon);
        made->setToolTip(tip);
        made->setAutoRaise(true);
        return made;
    };
    m_backButton = button(style->standardIcon(QStyle::SP_ArrowBack), tr("Back"));
    m_forwardButton = button(style->standardIcon(QStyle::SP_ArrowForward), tr("Forward"));
    m_reloadButton = button(style->standardIcon(QStyle::SP_BrowserReload), tr("Reload"));
    connect(m_backButton, &QToolButton::clicked, m_webview, &QWebEngineView::back);
    connect(m_forwardButton, &QToolButton::clicked, m_webview, &QWebEngineView::forward);
    // One button does both jobs: it stops a running load and reloads otherwise, matching the icon
    // that updateButtons gives it.
    connect(m_reloadButton, &QToolButton::clicked, this, [this] {
        m_page->triggerAction(m_page->isLoading() ? QWebEnginePage::Stop : QWebEnginePage::Reload);
    });
    m_iconImage = new QLabel(this);
    m_iconImage->setFixedSize(IconSize, IconSize);
    m_urlField = new QLineEdit(this);
    m_urlField->setObjectName(QStringLiteral("urlField"));
    m_urlField->setTextMargins(AddressBarSideMargin, 0, AddressBarSideMargin, 0);
    connect(m_urlField, &QLineEdit::returnPressed, this, &TabWebViewController::takeStringURL);
    m_urllabel = new QLabel(this);
    m_urllabel->setObjectName(QStringLiteral("urllabel"));
    m_urllabel->setTextFormat(Qt::PlainText);
    m_urllabel->hide();

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(4, 2, 4, 2);
    for (QWidget *widget :
         { static_cast<QWidget *>(m_backButton), static_cast<QWidget *>(m_forwardButton),
           static_cast<QWidget *>(m_reloadButton), static_cast<QWidget *>(m_iconImage),
           static_cast<QWidget *>(m_urlField) })
        bar->addWidget(widget);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(bar);
    // Stretch 1 gives the view all the spare height, while the bar and the hover line keep their
    // own.
    layout->addWidget(m_webview, 1);
    layout->addWidget(m_urllabel);
    updateButtons(false);
}

void TabWebViewController::loadRequest(const QUrl &url)
{
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    QWebEngineSettings *settings = m_page->settings();
    // Example: with the preference on and a stored size of 12, the minimum font size becomes 12;
    // with it off, it is 8.
    const int minimum = defaults.boolForKey(QStringLiteral("neverusefontsizessmaller"))
        ? int(defaults.integerForKey(QStringLiteral("neverusefontsizessmallersize")))
        : MinimumFontSizeWithoutPreference;
    settings->setFontSize(QWebEngineSettings::MinimumFontSize, minimum);
    settings->setFontSize(QWebEngineSettings::DefaultFontSize, DefaultFontSize);
    settings->setFontSize(QWebEngineSettings::DefaultFixedFontSize, DefaultFixedFontSize);
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    // Only this tab's first load reads the saved zoom; later loads keep the tab's own step count.
    applySavedZoomOnce();
    // The history is cleared before each requested load, so Back never returns to a page from
    // before it.
    m_page->history()->clear();
    // A non-web address still gets the settings and the cleared history, but nothing loads.
    if (!WebTabPolicy::isWebAddress(url))
        return;
    // A new load is no longer a download, so its failure can show the error page again.
    m_isDownload = false;
    m_page->load(url);
}

void TabWebViewController::takeStringURL()
{
    const QUrl url = WebTabPolicy::addressFromTypedText(m_urlField->text());
    if (!url.isEmpty())
        loadRequest(url);
}

void TabWebViewController::applySavedZoomOnce()
{
    if (m_didSetFontsize)
        return;
    m_didSetFontsize = true;
    // The stored value is clamped to the views' step range before use, so an out-of-range stored
    // value cannot set an extreme zoom.
    m_textSizeSteps
        = std::clamp(int(UserDefaults::standardUserDefaults().integerForKey(TextFactorKey)),
                     PreviewWebview::MinimumTextSizeSteps, PreviewWebview::MaximumTextSizeSteps);
    // The zoom is the step factor raised to the step count, so 0 steps gives a zoom of 1.
    m_page->setZoomFactor(std::pow(PreviewWebview::TextSizeStepFactor, m_textSizeSteps));
}

bool TabWebViewController::stepTextSize(int delta)
{
    const int steps = m_textSizeSteps + delta;
    // A step past either limit changes nothing and reports false.
    if (steps < PreviewWebview::MinimumTextSizeSteps
        || steps > PreviewWebview::MaximumTextSizeSteps)
        return false;
    m_textSizeSteps = steps;
    m_page->setZoomFactor(std::pow(PreviewWebview::TextSizeStepFactor, m_textSizeSteps));
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    // The stored value moves by delta from what is already stored, not from this tab's count, so
    // changes made in several tabs add up; it is clamped only when a tab reads it.
    defaults.setInteger(TextFactorKey, qint32(defaults.integerForKey(TextFactorKey) + delta));
    return true;
}

void TabWebViewController::makeTLarger()
{
    stepTextSize(1);
}

void TabWebViewController::makeTSmaler()
{
    stepTextSize(-1);
}

void TabWebViewController::setIsDownload(bool isDownload)
{
    m_isDownload = isDownload;
    if (!isDownload)
        return;
    // The busy flag is cleared here, and the address goes back to the history's current entry, or
    // to empty when that entry has no valid address.
    setProcessing(false);
    const QUrl shown = m_page->history()->currentItem().url();
    m_url = shown.isValid() ? shown.toString() : QString();
    m_urlField->setText(m_url);
}

void TabWebViewController::loadingChanged(const QWebEngineLoadingInfo &info)
{
    // Loads of the data: error page leave the tab's state alone, so showing that page neither
    // starts the spinner nor resets the warning icon.
    if (isErrorPageAddress(info.url()))
        return;
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        setProcessing(true);
        // A generic page icon stands in until the page reports its own through iconChanged.
        m_model->iconName = QStringLiteral("webpage");
        m_iconImage->setPixmap(
            QApplication::style()->standardIcon(QStyle::SP_FileIcon).pixmap(IconSize, IconSize));
        updateButtons(true);
        break;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        setProcessing(false);
        updateButtons(false);
        // Only a successful load recolours the field, using the address text at that moment.
        colourAddressField();
        break;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        setProcessing(false);
        updateButtons(false);
        break;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        setProcessing(false);
        updateButtons(false);
        // A download that ends as a failed navigation keeps the shown page's address and gets no
        // error page.
        if (m_isDownload)
            break;
        m_url = info.url().toString();
        m_urlField->setText(m_url);
        // The failed address is put in the field before the error page replaces the content, and
        // it stays there because urlChanged ignores the data: page.
        showErrorPage(info.url(), info.errorString());
        break;
    }
}

void TabWebViewController::showErrorPage(const QUrl &, const QString &description)
{
    m_model->iconName = QStringLiteral("folderError");
    m_iconImage->setPixmap(QApplication::style()
                               ->standardIcon(QStyle::SP_MessageBoxWarning)
                               .pixmap(IconSize, IconSize));
    const QString page = errorPageTemplate();
    if (!page.isEmpty())
        m_page->setHtml(WebTabPolicy::errorPage(page, description));
}

void TabWebViewController::setProcessing(bool processing)
{
    if (m_model->isProcessing == processing)
        return;
    m_model->isProcessing = processing;
    emit processingChanged(processing);
}

void TabWebViewController::updateButtons(bool loading)
{
    m_backButton->setEnabled(m_page->history()->canGoBack());
    m_forwardButton->setEnabled(m_page->history()->canGoForward());
    QStyle *style = QApplication::style();
    m_reloadButton->setIcon(
        style->standardIcon(loading ? QStyle::SP_BrowserStop : QStyle::SP_BrowserReload));
    m_reloadButton->setToolTip(loading ? tr("Stop") : tr("Reload"));
}

void TabWebViewController::colourAddressField()
{
    const bool secure = QUrl(m_urlField->text()).scheme() == QLatin1String("https");
    QPalette palette = m_urlField->palette();
    palette.setColor(QPalette::Base,
                     secure ? QColor::fromRgbF(1.0, 1.0, 0.777) : QColor(Qt::white));
    m_urlField->setPalette(palette);
}

QMenu *TabWebViewController::contextMenuForElement(QMenu *standard, const QUrl &link,
                                                   const QUrl &image)
{
    WebContextMenu::Actions actions;
    // These actions call back into this tab: links and images go to the new-tab signal or the
    // default-browser callback, and the page items use the address field's text.
    actions.openInNewTab = [this](const QUrl &url) { emit openUrlInTabRequested(url); };
    actions.openInDefaultBrowser = m_openInDefaultBrowser;
    actions.openPageInBrowser = [this] {
        if (m_openInDefaultBrowser)
            m_openInDefaultBrowser(QUrl(m_urlField->text()));
    };
    actions.copyPageURLToClipboard
        = [this] { WebContextMenu::copyPageURLToClipboard(m_urlField->text()); };
    // The browser name is fetched each time a menu is built; without a callback the menu says
    // External Browser.
    return WebContextMenu::adapt(standard, m_webview, { link, image },
                                 m_browserName ? m_browserName() : QString(),
                                 WebContextMenu::View::Tab, actions);
}

void TabWebViewController::showContextMenu(const QPoint &pos)
{
    WebContextMenu::popup(m_webview, pos,
                          [this](QMenu *standard, const QUrl &link, const QUrl &image) {
                              return contextMenuForElement(standard, link, image);
                          });
}

} // namespace tavik
