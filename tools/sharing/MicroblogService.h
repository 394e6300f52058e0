#pragma once

#include "tools/sharing/StandInService.h"

#include <QHash>
#include <QStringList>

namespace tavik {

// The microblog's OAuth 1.0a authorisation and its status update:
//
//   POST /oauth/request_token     "oauth_token=…&oauth_token_secret=…
//                                  &oauth_callback_confirmed=true"
//   GET  /oauth/authorize         auto-approval: 302 to the callback with
//                                 oauth_token and oauth_verifier; else a page
//                                 with an "Authorize app" button
//   GET  /oauth/access_token      the callback page
//   POST /oauth/access_token      checks request token and verifier;
//                                 "oauth_token=…&oauth_token_secret=…
//                                  &user_id=…&screen_name=…"
//   POST /1/statuses/update.xml   status XML; 401 "Could not authenticate
//                                 you."; 403 for a duplicate or over 140
//
// Every signature is checked against the parameters as received (header,
// query, form body) with the configured consumer secret.
class MicroblogService : public StandInService
{
public:
    MicroblogService();

    // Test switches, to be changed under locked().
    bool autoApprove = true;
    // The screen name in the access-token reply; none when empty.
    QString screenName = QStringLiteral("demo");
    // Whether the access-token request must carry the verifier.
    bool requireVerifier = true;

    QString consumerKey;
    QString consumerSecret;

    // The statuses posted, in order.
    QStringList statuses();

private:
    struct Token
    {
        QString secret;
        QString callback;
        QString verifier;
        bool approved = false;
    };

    // The OAuth parameters of the header, or none when it is missing.
    QHash<QString, QString> checkedOAuth(const TestHttpRequest &request, const QString &tokenSecret,
                                         bool *valid) const;
    TestHttpResponse requestToken(const TestHttpRequest &request);
    TestHttpResponse authorize(const TestHttpRequest &request);
    TestHttpResponse accessToken(const TestHttpRequest &request);
    TestHttpResponse update(const TestHttpRequest &request);

    QHash<QString, Token> m_requestTokens;
    QHash<QString, QString> m_accessTokens; // token -> secret
    QStringList m_statuses;
    int m_serial = 0;
};

} // namespace tavik
