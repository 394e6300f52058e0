/*
 * Checks, against a loopback server, exactly which replies each bookmarking account client counts
 * as success, so near misses fail. EndpointOverride points the instapaper, readitlater and diigo
 * endpoints at the server. Each table row installs one canned reply on its route, runs the call,
 * then resets the route to 404 so a later row never sees a stale reply.
 */
#include "sharing/accounts/DiigoAPI.h"
#include "sharing/accounts/InstapaperAPI.h"
#include "sharing/accounts/ReaditlaterAPI.h"
#include "tests/sharing/SharingTestSupport.h"
#include "tools/TestHttpServer.h"

#include <gtest/gtest.h>

namespace tavik::test {
namespace {

// Each client's success rule, exactly: a near miss is a failure.
TEST(AccountClients, successRulesAreExact)
{
    TestHttpServer server;
    ASSERT_TRUE(server.start());
    EndpointOverride endpoints(server.url("").toString(), { "instapaper", "readitlater", "diigo" });
    const QString u = QStringLiteral("demo"), p = QStringLiteral("demo");
    const auto instapaperSave = [&] {
        return InstapaperAPI().saveURL(QStringLiteral("%61"), QStringLiteral("t"),
                                       QStringLiteral(""), u, p);
    };
    const auto instapaperCheck = [&] { return InstapaperAPI().validateAccount(u, p); };
    const auto pocketSave = [&] {
        return ReaditlaterAPI().saveURL(QStringLiteral("%61"), QStringLiteral("t"), u, p);
    };
    const auto pocketCheck = [&] { return ReaditlaterAPI().validateAccount(u, p); };
    const auto diigoSave
        = [&] { return DiigoAPI().saveURL(QStringLiteral("%61"), QStringLiteral("t"), u, p); };
    const auto diigoCheck = [&] { return DiigoAPI().validateAccount(u, p); };
    // Instapaper needs 201 to save and a 200 body of exactly "200" to validate, so a trailing
    // space fails; Pocket passes with extra text after "200 OK". Diigo saves only on a JSON object
    // holding a message key, and validates on status 200 or on a "200 OK" body even with status
    // 500.
    const struct
    {
        const char *name;
        QByteArray method, path;
        std::function<bool()> call;
        int status;
        QByteArray body;
        bool success;
    } cases[] = {
        { "instapaper saved", "POST", "/api/add", instapaperSave, 201, "201", true },
        { "instapaper 200 to a save", "POST", "/api/add", instapaperSave, 200, "200", false },
        { "instapaper valid", "POST", "/api/authenticate", instapaperCheck, 200, "200", true },
        { "instapaper refused", "POST", "/api/authenticate", instapaperCheck, 403, "403", false },
        { "instapaper 200 with more", "POST", "/api/authenticate", instapaperCheck, 200, "200 ",
          false },
        { "pocket saved with more text", "POST", "/v2/add", pocketSave, 200, "200 OK\nthanks",
          true },
        { "pocket refused", "POST", "/v2/add", pocketSave, 401, "401 Unauthorized", false },
        { "pocket valid", "POST", "/v2/auth", pocketCheck, 200, "200 OK", true },
        { "diigo saved", "POST", "/bookmarks", diigoSave, 200, R"({"message":"added"})", true },
        { "diigo no message", "POST", "/bookmarks", diigoSave, 200, R"({"code":1})", false },
        { "diigo list", "POST", "/bookmarks", diigoSave, 200, R"(["message"])", false },
        { "diigo not JSON", "POST", "/bookmarks", diigoSave, 200, "message", false },
        { "diigo valid by status", "GET", "/bookmarks", diigoCheck, 200, "", true },
        { "diigo valid by body", "GET", "/bookmarks", diigoCheck, 500, "200 OK", true },
        { "diigo refused", "GET", "/bookmarks", diigoCheck, 401, "Unauthorized", false },
    };
    for (const auto &c : cases) {
        server.route(c.method, c.path, TestHttpResponse::text(c.status, c.body));
        EXPECT_EQ(c.call(), c.success) << c.name;
        // Resetting here keeps the next row's call from hitting this row's reply.
        server.route(c.method, c.path, TestHttpResponse::notFound());
    }
    // No reply at all.
    EXPECT_FALSE(instapaperCheck());
}

} // namespace
} // namespace tavik::test
