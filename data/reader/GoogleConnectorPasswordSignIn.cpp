// The older password sign-in of the provider's account-login kind. The
// program signs in through OAuth 2.0 only; nothing calls this.
#include "data/reader/GoogleConnector.h"
#include "data/reader/PasswordPromptPort.h"
#include "data/reader/ReaderEscaping.h"
#include "data/reader/ReaderLogLevel.h"
#include "data/reader/ReaderRequest.h"
#include "platform/UserDefaults.h"
#include "support/crypto/Keychain.h"
#include "support/logging/DDLog.h"

namespace {
// Signs in with an account name and password by posting a form to the account-login endpoint and
// reading a session key out of its line-based reply. readSID returns the cached m_SID, or runs
// getSID when it is empty; getSID calls getGoogleSID and stores whatever comes back, an empty key
// included. getGoogleSID takes the account from the defaults or the prompt port and the password
// from the keychain or the prompt. It sends the form through sendPasswordForm and keeps any
// captcha challenge under m_mutex, so the next attempt sends it back. checkAccount sends the same
// form with a shorter timeout and returns the reply's raw lines.
std::atomic<int> &ddLogLevel = tavik::ReaderLogLevel::level();

// Defaults key under which the account name is kept once the prompt has given one. It is removed
// when the user chooses another account.
const QString AccountIDKey = QStringLiteral("accountID");
const QString MailDomain = QStringLiteral("@gmail.com");
// Seconds, set as the request's timeoutInterval: a sign-in through getGoogleSID waits 15, while
// checkAccount waits 10.
constexpr double SignInTimeout = 15.0;
constexpr double CheckAccountTimeout = 10.0;
} // namespace

namespace tavik {

// The fields of a sign-in reply that getGoogleSID acts on. Each stays empty when the reply has no
// such line.
struct GoogleConnector::SignInReply
{
    QString auth;
    QString error;
    QString captchaToken;
    QString captchaURL;
};

QString GoogleConnector::_SID() const
{
    QMutexLocker locker(&m_mutex);
    return m_SID;
}

// A failed sign-in stores an empty key, so each later call sends a new sign-in until one succeeds.
QString GoogleConnector::readSID()
{
    const QString sid = _SID();
    return sid.isEmpty() ? getSID() : sid;
}

// The sign-in runs without m_mutex held, because it may prompt the user and wait on the network;
// only the store is locked. Two threads signing in at once both post the form, and the later store
// wins.
QString GoogleConnector::getSID()
{
    const QString sid = getGoogleSID();
    QMutexLocker locker(&m_mutex);
    m_SID = sid;
    return sid;
}

// Each line is matched by its prefix, and its value is everything after the first '=', so
// "Auth=abc=" gives "abc=". A later line of the same kind overwrites an earlier one.
GoogleConnector::SignInReply GoogleConnector::readSignInReply(const QString &text)
{
    SignInReply reply;
    const auto valueOf = [](const QString &line) { return line.section(QLatin1Char('='), 1); };
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1String("CaptchaToken")))
            reply.captchaToken = valueOf(line);
        else if (line.startsWith(QLatin1String("CaptchaUrl")))
            reply.captchaURL = valueOf(line);
        else if (line.startsWith(QLatin1String("Error=")))
            reply.error = valueOf(line);
        else if (line.startsWith(QLatin1String("Auth")))
            reply.auth = valueOf(line);
    }
    return reply;
}

HttpResult GoogleConnector::sendPasswordForm(const QString &account, const QString &password,
                                             const QString &captchaToken,
                                             const QString &captchaValue, double timeout)
{
    // The account and the continue address are form-encoded, while the password is hex-escaped.
    // For example, a password of "a&b" cannot end the Passwd field early.
    QString body = QStringLiteral("Email=") + ReaderEscaping::formValue(account)
        + QStringLiteral("&Passwd=") + ReaderEscaping::hexEscaped(password)
        + QStringLiteral("&service=reader&accountType=GOOGLE&source=pylew5170&continue=")
        + ReaderEscaping::formValue(
                       ReaderRequest::readerUrl(QStringLiteral("/reader/")).toString());
    // The captcha fields are added only when a challenge token is given, and the typed answer goes
    // with it.
    if (!captchaToken.isEmpty()) {
        body += QStringLiteral("&logintoken=") + ReaderEscaping::formValue(captchaToken)
            + QStringLiteral("&logincaptcha=") + ReaderEscaping::formValue(captchaValue);
    }
    HttpRequest request = ReaderRequest::postForm(
        ReaderRequest::accountLoginUrl(QStringLiteral("/accounts/ClientLogin")), body);
    request.timeoutInterval = timeout;
    // The body holds the password, the reply the session's keys.
    request.carriesSecret = true;
    // The form is sent unsigned, and a refusal here does not run the auth-expired hook.
    RequestOptions options;
    options.sign = false;
    options.authExpiredHook = false;
    // The reply carries the session's keys (SID=, LSID=, Auth=).
    options.logReplyBody = false;
    return sendRequest(request, options);
}

QString GoogleConnector::getGoogleSID()
{
    std::shared_ptr<PasswordPromptPort> prompt;
    {
        QMutexLocker locker(&m_portsMutex);
        prompt = m_passwordPrompt;
    }
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    QString account = defaults.stringForKey(AccountIDKey);
    // The prompt is asked only when no account is stored. An empty answer is not stored, so the
    // next call asks again.
    if (account.isEmpty() && prompt) {
        account = prompt->showAskForGoogleIDOnMain();
        if (!account.isEmpty())
            defaults.setString(AccountIDKey, account);
    }
    if (account.isEmpty())
        return QStringLiteral("");
    if (!account.contains(QLatin1Char('@')))
        account += MailDomain;

    QString captchaToken;
    QString captchaURL;
    QString captcha;
    {
        QMutexLocker locker(&m_mutex);
        // A challenge from the previous reply is sent back only while m_needsCaptcha is set. It is
        // read once here, so the prompt and the form use the same token.
        captchaToken = m_needsCaptcha ? m_captchaToken : QString();
        captchaURL = m_needsCaptcha ? m_captchaURL : QString();
    }
    Keychain *keychain = Keychain::defaultKeychain();
    QString password = keychain->passwordForGenericService(Keychain::serviceName(), account);
    // A stored password is used as it is unless a captcha is pending. In that case the user is
    // asked for the password and the captcha together.
    if (password.isEmpty() || !captchaToken.isEmpty()) {
        if (!prompt)
            return QStringLiteral("");
        const PasswordPromptPort::PasswordAnswer answer
            = prompt->showAskForGooglePWOnMain(account, captchaURL);
        // Choosing another account forgets the stored name, so the next sign-in prompts for a new
        // one.
        if (answer.changeAccount)
            defaults.removeObject(AccountIDKey);
        if (answer.cancelled || answer.changeAccount)
            return QStringLiteral("");
        password = answer.password;
        captcha = answer.captcha;
        if (answer.saveToKeychain)
            keychain->addGenericPassword(password, Keychain::serviceName(), account, true);
    }

    const HttpResult result
        = sendPasswordForm(account, password, captchaToken, captcha, SignInTimeout);
    if (!result.hasReply())
        return QStringLiteral("");
    const SignInReply reply = readSignInReply(QString::fromUtf8(result.reply().body));
    {
        QMutexLocker locker(&m_mutex);
        // Every reply replaces the challenge state, so a reply without a captcha clears a pending
        // one.
        m_needsCaptcha = !reply.captchaToken.isEmpty();
        m_captchaToken = reply.captchaToken;
        m_captchaURL = reply.captchaURL;
    }
    // An Error line wins over any Auth line in the same reply. The user is shown the error, and ""
    // is returned.
    if (!reply.error.isEmpty()) {
        DDLogWarn(QStringLiteral("account login refused: %1").arg(reply.error));
        if (prompt)
            prompt->showAskForGoogleErrorOnMain(reply.error);
        return QStringLiteral("");
    }
    return reply.auth;
}

// Returns the reply split at each newline with empty lines kept, or an empty list when no reply
// came. The stored captcha state is neither read nor updated.
QStringList GoogleConnector::checkAccount(const QString &account, const QString &password,
                                          const QString &captchaToken, const QString &captchaValue)
{
    const HttpResult result
        = sendPasswordForm(account, password, captchaToken, captchaValue, CheckAccountTimeout);
    if (!result.hasReply())
        return {};
    return QString::fromUtf8(result.reply().body).split(QLatin1Char('\n'));
}

} // namespace tavik
