/*
 * Drives the tweet action. menuButtonTweetAction either opens the compose sheet, when the engine
 * holds or can load an access token, or starts the request-token step. That step's page, callback
 * and access token come back through the delegate methods, and receivedAccessToken then reruns
 * menuButtonTweetAction. Composing shortens the item's link on a worker through m_steps before the
 * draft is shown. Each send is kept in m_sends under its request identifier, together with the
 * draft number current when it left, so a late answer can tell whether the sheet still shows that
 * draft. Each delegate callback returns at once while the application is quitting.
 */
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

// Translates under the "TweetController" context, so all of this file's strings share one context.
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
    // Cleared first, so the check box sees no link from an earlier draft while authorisation or
    // shortening is still pending.
    m_shorturl = QStringLiteral("");
    // A null account, when none is stored, becomes an empty user name below; the keychain item is
    // looked up under "twit_<account>".
    const QString account = UserDefaults::standardUserDefaults().stringForKey(accountDefaultsKey());
    const QString password = Keychain::defaultKeychain()->passwordForGenericService(
        Keychain::serviceName(), YHOAuthTwitterEngine::keychainAccount(account));
    // The engine is created once and kept, so later calls reuse its tokens.
    if (!m_twitterEngine)
        m_twitterEngine = YHOAuthTwitterEngine::oAuthTwitterEngineWithDelegate(this);
    m_twitterEngine->setUsername(account.isNull() ? QStringLiteral("") : account, password);
    // isAuthorized also reads the keychain item of the user name just set, so a stored account
    // skips the authorisation pages.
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
    // The link is shortened only when the item asks for it; with no item, both text and link are
    // null.
    const QString link = item && item->shorten ? item->link : QString();
    const ShortenerChoice::Shortener shortener
        = ShortenerChoice::forValue(ShortenerChoice::currentValue());
    // The shortener blocks for its request; the window keeps drawing.
    m_preparing = true;
    m_steps.run<QString>(
        [shortener, link, reader = m_readerShortener] {
            return link.isEmpty() ? QString() : ShortenerChoice::shorten(shortener, link, reader);
        },
        [this, text](QString shortLink) {
            m_preparing = false;
            // A null result becomes an empty link, so composeText and the check box always get a
            // string.
            m_shorturl = shortLink.isNull() ? QStringLiteral("") : shortLink;
            showDraft(TweetText::composeText(text, m_shorturl));
        });
}

void TweetController::showDraft(const QString &text)
{
    // Each shown draft gets a new number. Sends remember it, so an answer to a send from an older
    // sheet can be recognised.
    ++m_draft;
    m_draftOpen = true;
    m_sheets.showCompose(text);
}

void TweetController::authorizationPageLoaded(const QUrl &url)
{
    // Only the callback of the pending request token ends the sheet; other loads, such as the
    // service's own pages or the preview, pass through.
    if (m_twitterEngine && m_twitterEngine->isAuthorizationCallback(url)) {
        // Kept because the sheet's end handler gets only the return code; the verifier is read
        // from this address there.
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
    // Cleared so that a later end of the sheet cannot reuse this callback.
    m_callbackUrl.clear();
    // A cancelled sheet drops the callback. Ending with 100 but without a callback gives an empty
    // verifier, so none is sent.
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
    // One post per draft at a time: the sheet's button waits for the answer.
    if (!m_twitterEngine || hasSendOnItsWay())
        return;
    const QString identifier = m_twitterEngine->sendUpdate(text);
    // An empty identifier means the engine made no request, for example for an invalid address.
    if (identifier.isEmpty()) {
        // No request went out, so no answer will come to end the wait.
        report(false);
        return;
    }
    // The sheet stays busy until statusesReceived or requestFailed takes this send back.
    m_sends.insert(identifier, { text, m_draft });
    m_sheets.setComposeBusy(true);
}

void TweetController::tweetThisCancel()
{
    // Sends still on their way stay in m_sends; their answers later find this draft closed.
    m_draftOpen = false;
    m_sheets.closeCompose();
}

void TweetController::closeComposeSheet()
{
    m_draftOpen = false;
    m_sheets.setComposeBusy(false);
    m_sheets.closeCompose();
}

std::optional<TweetController::Send> TweetController::takeSend(const QString &identifier)
{
    // Removing the entry means each answer is handled once; an unknown identifier gives none.
    const auto found = m_sends.constFind(identifier);
    if (found == m_sends.cend())
        return std::nullopt;
    const Send send = *found;
    m_sends.erase(found);
    return send;
}

bool TweetController::isOpenDraft(const std::optional<Send> &send) const
{
    // An answer to no send of ours can only be about the sheet as it is.
    return !send || (m_draftOpen && send->draft == m_draft);
}

bool TweetController::hasSendOnItsWay() const
{
    for (const Send &send : m_sends) {
        if (send.draft == m_draft)
            return true;
    }
    return false;
}

void TweetController::requestFailed(const QString &identifier, const Error &error)
{
    if (MainThread::isQuitting())
        return;
    DDLogInfo(QStringLiteral("Tweet request %1 failed: %2").arg(identifier, error.description()));
    const std::optional<Send> send = takeSend(identifier);
    const QString text = send ? send->text : QString();
    // Whatever the user wrote stays theirs to send again or to copy.
    if (isOpenDraft(send)) {
        m_sheets.reopenCompose(text);
    } else if (m_draftOpen || m_preparing) {
        // The user has gone on to a newer draft, which stays as it is.
        m_sheets.showUnsentTweet(tr("Not tweeted"), failureDescription(error), text);
        return;
    } else {
        // With no sheet open or pending, the text comes back in a fresh draft, numbered as
        // showDraft would number it.
        ++m_draft;
        m_draftOpen = true;
        m_sheets.reopenCompose(text);
    }
    // Reached in the first and last cases; in the middle case, the unsent-tweet sheet already
    // tells the user.
    report(false, error);
}

void TweetController::statusesReceived(const QVariantList &statuses, const QString &identifier)
{
    if (MainThread::isQuitting())
        return;
    // An answer for an older draft leaves the current sheet alone.
    if (isOpenDraft(takeSend(identifier)))
        closeComposeSheet();
    // Success is reported only when the first status carries "created_at".
    if (!statuses.isEmpty() && statuses.first().toMap().contains(QStringLiteral("created_at")))
        report(true);
}

QString TweetController::failureDescription(const Error &error)
{
    const QString description = tr("Something wrent wrong, your Tweet could not be sent!");
    // Only errors in the "HTTP" domain add their code, for example "... (HTTP status 403)".
    if (error.domain() != QLatin1String("HTTP"))
        return description;
    return description + QLatin1Char(' ') + tr("(HTTP status %1)").arg(error.code());
}

void TweetController::report(bool sent, const Error &failure)
{
    const QString title = sent ? tr("Tweet sent") : tr("Not tweeted");
    const QString description
        = sent ? tr("Your Tweet has been sent!") : failureDescription(failure);
    // The host chooses between a notification and an alert in the window.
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
    // An empty address means there is no usable request token; nothing is shown.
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
    // The engine now holds the access token in memory, so isAuthorized answers yes even without a
    // stored account, and the compose sheet opens.
    menuButtonTweetAction();
}

void TweetController::tokenRequestFailed(YHOAuthTwitterEngine *, const Error &)
{
    if (MainThread::isQuitting())
        return;
    // Every failure gets the same message; the error itself is not shown.
    m_sheets.showAlert(
        SharingSheets::AlertStyle::Warning, tr("Twitter connection failed"),
        tr("Could not connect to twitter, please make sure you are online and try again later!"));
}

} // namespace tavik
