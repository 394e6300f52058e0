/*
 * Builds Error values in the GTMOAuth2 domain: a translated description chosen by code, plus the
 * request URL in loggable form when one is given.
 */
#include "support/oauth2/GTMOAuth2Errors.h"

#include "support/http/UrlError.h"

#include <QCoreApplication>

namespace tavik {

const QString GTMOAuth2Errors::ErrorDomain = QStringLiteral("com.google.GTMOAuth2");
const QString GTMOAuth2Errors::ErrorJSONKey = QStringLiteral("json");
const QString GTMOAuth2Errors::ErrorRequestKey = QStringLiteral("request");
const QString GTMOAuth2Errors::ErrorMessageKey = QStringLiteral("error");

namespace {

QString descriptionForCode(int code)
{
    switch (code) {
    case GTMOAuth2Errors::WindowClosed:
        return QCoreApplication::translate("GTMOAuth2Errors", "The sign-in window was closed.");
    case GTMOAuth2Errors::AuthorizationFailed:
        return QCoreApplication::translate("GTMOAuth2Errors",
                                           "The account's authorisation is not available.");
    case GTMOAuth2Errors::UnauthorizableRequest:
        return QCoreApplication::translate(
            "GTMOAuth2Errors", "The request may not carry the account's authorisation.");
    // Any code outside the enum, zero included, gets the generic description.
    default:
        return QCoreApplication::translate("GTMOAuth2Errors", "The authorisation failed.");
    }
}

} // namespace

Error GTMOAuth2Errors::error(int code, const QUrl &requestUrl)
{
    QVariantMap userInfo { { Error::LocalizedDescriptionKey, descriptionForCode(code) } };
    // The default empty URL leaves the request key out; any other URL is stored only after
    // UrlError::loggableUrl has passed over it.
    if (!requestUrl.isEmpty())
        userInfo.insert(ErrorRequestKey, UrlError::loggableUrl(requestUrl));
    return Error(ErrorDomain, code, userInfo);
}

} // namespace tavik
