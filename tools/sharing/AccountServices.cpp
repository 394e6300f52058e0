/*
 * Answers three sets of account routes on one StandInService. Each route checks a user and
 * password against m_accounts and records successful saves in m_saved. The first two sets read the
 * credentials from the query or form body through FormFields::ofRequest, while the bookmark route
 * reads them from Basic authorisation. Each lambda factory builds both the saving route and the
 * checking-only route from one body, told apart by the captured save flag. addAccount and
 * savedItems reach the state through locked().
 */
#include "tools/sharing/AccountServices.h"

#include "tools/FormFields.h"

namespace tavik {

namespace {

// The Basic credentials of a request, or an empty pair.
QPair<QString, QString> basicCredentials(const TestHttpRequest &request)
{
    const QByteArray header = request.header("Authorization");
    // Any other scheme, or no header at all, gives an empty user, which isValid rejects.
    if (!header.startsWith("Basic "))
        return {};
    const QString decoded = QString::fromUtf8(QByteArray::fromBase64(header.mid(6)));
    // Only the first colon splits the pair, so a decoded "u:p:q" gives user "u" and password
    // "p:q".
    const qsizetype colon = decoded.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return {};
    return { decoded.left(colon), decoded.mid(colon + 1) };
}

TestHttpResponse statusText(int status, const QByteArray &text)
{
    return TestHttpResponse::text(status, text);
}

} // namespace

AccountServices::AccountServices()
{
    m_accounts.insert(QStringLiteral("demo"), QStringLiteral("demo"));

    const auto instapaper = [this](bool save) {
        return [this, save](const TestHttpRequest &request) {
            const FormFields fields = FormFields::ofRequest(request.query, request.body);
            const QString user = fields.value(QStringLiteral("username"));
            // A bad login gets 403 even on /api/add. A valid one saves and gets 201 on /api/add,
            // while /api/authenticate only answers 200.
            if (!isValid(user, fields.value(QStringLiteral("password"))))
                return statusText(403, "403");
            if (!save)
                return statusText(200, "200");
            m_saved.append({ QStringLiteral("instapaper"), user,
                             fields.value(QStringLiteral("url")),
                             fields.value(QStringLiteral("title")),
                             fields.value(QStringLiteral("selection")) });
            return statusText(201, "201");
        };
    };
    addRoute("*", "/api/add", instapaper(true));
    addRoute("*", "/api/authenticate", instapaper(false));

    const auto readitlater = [this](bool save) {
        return [this, save](const TestHttpRequest &request) {
            const FormFields fields = FormFields::ofRequest(request.query, request.body);
            const QString user = fields.value(QStringLiteral("username"));
            // A missing apikey gets 400 before the login is looked at, and any non-empty key
            // passes.
            if (fields.value(QStringLiteral("apikey")).isEmpty())
                return statusText(400, "400 Bad Request");
            if (!isValid(user, fields.value(QStringLiteral("password"))))
                return statusText(401, "401 Unauthorized");
            if (save)
                m_saved.append({ QStringLiteral("readitlater"), user,
                                 fields.value(QStringLiteral("url")),
                                 fields.value(QStringLiteral("title")), QString() });
            return statusText(200, "200 OK");
        };
    };
    addRoute("*", "/v2/add", readitlater(true));
    addRoute("*", "/v2/auth", readitlater(false));

    addRoute("*", "/bookmarks", [this](const TestHttpRequest &request) {
        const auto [user, password] = basicCredentials(request);
        if (!isValid(user, password))
            return TestHttpResponse::text(401, R"({"code":0,"message":"Unauthorized"})",
                                          "application/json");
        // A GET only checks the login. Any other method with valid credentials saves the url and
        // title, read from the form body alone.
        if (request.method == "GET")
            return TestHttpResponse::text(200, "[]", "application/json");
        const FormFields fields(request.body);
        m_saved.append({ QStringLiteral("diigo"), user, fields.value(QStringLiteral("url")),
                         fields.value(QStringLiteral("title")), QString() });
        return TestHttpResponse::text(200, R"({"code":1,"message":"added 1 bookmark"})",
                                      "application/json");
    });
}

void AccountServices::addAccount(const QString &user, const QString &password)
{
    locked([&] { m_accounts.insert(user, password); });
}

QList<AccountServices::SavedItem> AccountServices::savedItems()
{
    QList<SavedItem> items;
    // The copy is taken under the lock, so the returned list does not change when handlers append
    // later.
    locked([&] { items = m_saved; });
    return items;
}

bool AccountServices::isValid(const QString &user, const QString &password) const
{
    // An empty user never matches, even one added through addAccount, and the password must match
    // exactly.
    return !user.isEmpty() && m_accounts.contains(user) && m_accounts.value(user) == password;
}

} // namespace tavik
