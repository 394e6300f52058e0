/*
 * Sets up the sign-in sheet's web page. Certificate errors are logged with a redacted URL and
 * refused. New-window requests go to an optional handler instead of opening. Main-frame
 * navigations pass an optional filter before Qt's default decision.
 */
#include "support/oauth2ui/GTMOAuth2WebPage.h"

#include "support/logging/DDLog.h"
#include "support/logging/Redact.h"

#include <QWebEngineCertificateError>
#include <QWebEngineNewWindowRequest>

namespace {
const int ddLogLevel = tavik::LOG_LEVEL_INFO;
}

namespace tavik {

GTMOAuth2WebPage::GTMOAuth2WebPage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent)
{
    // The error is taken by value and refused here, so the load stops at once.
    connect(this, &QWebEnginePage::certificateError, this, [](QWebEngineCertificateError error) {
        DDLogWarn(QStringLiteral("Sign-in page: refusing the certificate of %1: %2")
                      .arg(redactUrlForLog(error.url()), error.description()));
        error.rejectCertificate();
    });
    // Not opening the request in a page refuses the new window.
    connect(this, &QWebEnginePage::newWindowRequested, this,
            [this](QWebEngineNewWindowRequest &request) {
                // With no handler set, the request is simply dropped.
                if (m_newWindowHandler)
                    m_newWindowHandler(request.requestedUrl());
            });
}

bool GTMOAuth2WebPage::acceptNavigationRequest(const QUrl &url, NavigationType type,
                                               bool isMainFrame)
{
    // Subframe navigations skip the filter; a filter that returns true makes this return false,
    // which cancels the load.
    if (isMainFrame && m_navigationFilter && m_navigationFilter(url))
        return false;
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

} // namespace tavik
