#pragma once

#include "support/http/HttpTransport.h"
#include "tools/ReaderService.h"
#include "tools/SampleAccountGenerator.h"

#include <gtest/gtest.h>

namespace tavik::test {

// A stand-in on a free port with the sample account, counted back from a
// fixed moment, and a signed-in client of it.
class ReaderServiceTest : public ::testing::Test
{
protected:
    static constexpr qint64 Now = 1700000000LL * 1000000;

    void SetUp() override
    {
        m_service = std::make_unique<ReaderService>(SampleAccountGenerator::sampleAccount(Now));
        ASSERT_TRUE(m_service->start());
        m_accessToken = m_service->issueTokens().second;
    }

    HttpReply send(const QByteArray &method, const QByteArray &pathAndQuery,
                   const QByteArray &body = {}, bool signedIn = true)
    {
        HttpRequest request;
        request.url = m_service->url(pathAndQuery);
        request.method = method;
        request.body = body;
        request.timeoutInterval = 10;
        request.authChallenge = AuthChallengeHandling::ReturnStatus;
        if (signedIn)
            request.headers.set("Authorization", "Bearer " + m_accessToken.toLatin1());
        if (method == "POST")
            request.headers.set("Content-Type", "application/x-www-form-urlencoded");
        const HttpResult result = HttpTransport::send(request);
        EXPECT_TRUE(result.hasReply()) << pathAndQuery.constData();
        return result.hasReply() ? result.reply() : HttpReply();
    }
    HttpReply get(const QByteArray &pathAndQuery, bool signedIn = true)
    {
        return send("GET", pathAndQuery, {}, signedIn);
    }
    QByteArray editToken() { return get("/reader/api/0/token").body; }
    // A write as the client sends it: the form, then T= and a fresh token.
    QByteArray write(const QByteArray &pathAndQuery, const QByteArray &form)
    {
        return send("POST", pathAndQuery, form + "&T=" + editToken()).body;
    }

    std::unique_ptr<ReaderService> m_service;
    QString m_accessToken;
};

} // namespace tavik::test
