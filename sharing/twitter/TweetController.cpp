#include "sharing/twitter/TweetController.h"

#include "platform/MainThread.h"
#include "platform/UserDefaults.h"
#include "sharing/sendto/SendToItemChoice.h"
#include "sharing/sendto/SharingHost.h"
#include "sharing/sendto/SharingSheets.h"
#include "sharing/twitter/TweetText.h"
#include "sharing/twitter/YHOAuthTwitterEngine.h"
#include "support/crypto/Keychain.h"
#include "support/logging/DDLog.h"

#include <QCoreApplication>

namespace {
const int ddLogLevel = tavik::LOG_LEVEL_INFO;
}

namespace tavik {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("TweetController", text);
}

} // namespace

TweetController::TweetController(SharingHost &host, SharingSheets &sheets,
                                 ShortenerChoice::ReaderShortener readerShortener,
                                 ThreadRegistry &threads)
    : m_host(host)
    , m_sheets(sheets)
    , m_readerShortener(std::move(readerShortener))
    , m_steps(threads, QStringLiteral("TweetController"))
{ }

TweetController::~TweetController() = default;

void TweetController::menuButtonTweetAction()
{
    m_shorturl = QStringLiteral("");
    const QString account = UserDefaults::standardUserDefaults().stringForKey(accountDefaultsKey());
    const QString password = Keychain::defaultKeychain()->passwordForGenericService(
        Keychain::serviceName(), YHOAuthTwitterEngine::keychainAccount(account));
    if (!m_twitterEngine)
        m_twitterEngine = YHOAuthTwitterEngine::oAuthTwitterEngineWithDelegate(this);
    m_twitterEngine->setUsername(account.isNull() ? QStringLiteral("") : account, password);
    if (m_twitterEngine->isAuthorized())
        openCompose();
    else
        m_twitterEngine->requestRequestToken();
}

void TweetController::openCompose()
{
    const std::optional<SendToItemChoice::TweetItem> item
        = SendToItemChoice::forTweet(m_host.sendToContext());
    const QString text = item ? item->text : QString();
    const QString link = item && item->shorten ? item->link : QString();
    const ShortenerChoice::Shortener shortener
        = ShortenerChoice::forValue(ShortenerChoice::currentValue());
    // The shortener blocks for its request; the window keeps drawing.
    m_steps.run<QString>(
        [shortener, link, reader = m_readerShortener] {
            return link.isEmpty() ? QString() : ShortenerChoice::shorten(shortener, link, reader);
        },
        [this, text](QString shortLink) {
            m_shorturl = shortLink.isNull() ? QStringLiteral("") : shortLink;
            m_sheets.showCompose(TweetText::composeText(text, m_shorturl));
        });
}

void TweetController::authorizationPageLoaded(const QUrl &url)
{
    if (m_twitterEngine && m_twitterEngine->isAuthorizationCallback(url)) {
        m_callbackUrl = url;
        doCloseWebSheet();
    }
}

void TweetController::doCloseWebSheet()
{
    m_sheets.endTwitterAuthorization();
}

void TweetController::authorizationSheetEnded(int returnCode)
{
    const QUrl callback = m_callbackUrl;
    m_callbackUrl.clear();
    if (returnCode == 100 && m_twitterEngine)
        m_twitterEngine->requestAccessToken(YHOAuthTwitterEngine::verifierFromCallback(callback));
}

QString TweetController::tweetThisShowUrl(const QString &text, bool include) const
{
    return include ? TweetText::withLink(text, m_shorturl)
                   : TweetText::withoutLink(text, m_shorturl);
}

void TweetController::tweetThisTweet(const QString &text)
{
    if (!m_twitterEngine)
        return;
    m_sentText = text;
    m_sheets.setComposeBusy(true);
    m_twitterEngine->sendUpdate(text);
}

void TweetController::tweetThisCancel()
{
    m_sheets.closeCompose();
}

void TweetController::closeComposeSheet()
{
    m_sheets.setComposeBusy(false);
    m_sheets.closeCompose();
}

void TweetController::requestFailed(const QString &identifier, const Error &error)
{
    if (MainThread::isQuitting())
        return;
    DDLogInfo(QStringLiteral("Tweet request %1 failed: %2").arg(identifier, error.description()));
    // Whatever the user wrote stays theirs to send again or to copy.
    m_sheets.reopenCompose(m_sentText);
    report(false, error);
}

void TweetController::statusesReceived(const QVariantList &statuses, const QString &)
{
    if (MainThread::isQuitting())
        return;
    closeComposeSheet();
    if (!statuses.isEmpty() && statuses.first().toMap().contains(QStringLiteral("created_at")))
        report(true);
}

QString TweetController::failureDescription(const Error &error)
{
    const QString description = tr("Something wrent wrong, your Tweet could not be sent!");
    if (error.domain() != QLatin1String("HTTP"))
        return description;
    return description + QLatin1Char(' ') + tr("(HTTP status %1)").arg(error.code());
}

void TweetController::report(bool sent, const Error &failure)
{
    const QString title = sent ? tr("Tweet sent") : tr("Not tweeted");
    const QString description
        = sent ? tr("Your Tweet has been sent!") : failureDescription(failure);
    if (m_host.showWithNotification())
        m_host.growlNotify(
            QByteArray(), title, description,
            sent ? QStringLiteral("Action succeeded") : QStringLiteral("Action failed"), 0);
    else
        m_sheets.showAlert(sent ? SharingSheets::AlertStyle::Informational
                                : SharingSheets::AlertStyle::Warning,
                           title, description);
}

void TweetController::receivedRequestToken(YHOAuthTwitterEngine *engine)
{
    if (MainThread::isQuitting())
        return;
    const QUrl authorize = engine->authorizeURL();
    if (!authorize.isEmpty())
        m_sheets.showTwitterAuthorization(authorize);
}

void TweetController::receivedAccessToken(YHOAuthTwitterEngine *engine)
{
    if (MainThread::isQuitting())
        return;
    // Only a stored account is worth remembering: without a screen name the
    // token serves this run alone.
    if (!engine->username().isEmpty())
        UserDefaults::standardUserDefaults().setString(accountDefaultsKey(), engine->username());
    menuButtonTweetAction();
}

void TweetController::tokenRequestFailed(YHOAuthTwitterEngine *, const Error &)
{
    if (MainThread::isQuitting())
        return;
    m_sheets.showAlert(
        SharingSheets::AlertStyle::Warning, tr("Twitter connection failed"),
        tr("Could not connect to twitter, please make sure you are online and try again later!"));
}

} // namespace tavik
