/*
 * Drives the reader service over real HTTP through the shared fixture and checks what each route
 * sends back: the opening bytes of every read, the order of direct stream ids, newest-first paging
 * with continuations, bearer-token and edit-token checks, the code, token, refresh and revoke
 * flow, and injected failures. Each test starts from a freshly started service holding the sample
 * account, with an access token issued in SetUp. Tests that need an item id read it from the
 * account inside withState before sending any request. Reads go through get, and writes go through
 * write, which fetches a fresh edit token for each call.
 */
#include "ReaderServiceFixture.h"
#include "support/JSON/SBJson.h"
#include "tools/ReaderItemId.h"

using tavik::InjectedFailure;
using tavik::ReaderServiceState;
using tavik::test::ReaderServiceTest;

namespace {

// Pairs a route with the exact bytes its 200 reply must start with; both are string literals, so
// the table holds plain pointers.
struct GoodReply
{
    const char *pathAndQuery;
    const char *prefix;
};

// What each read must begin with for the client's and the sync engine's
// good-reply tests to accept it. "{item}" stands for the full id of an item
// that someone likes.
const GoodReply goodReplies[] = {
    { "/reader/api/0/subscription/list", "<object><list name=" },
    { "/reader/api/0/unread-count", "<object><number name" },
    { "/reader/api/0/tag/list", "<object><" },
    { "/reader/api/0/preference/stream/list", "<object><" },
    { "/reader/api/0/friend/list", "<object><" },
    { "/reader/api/0/user-info?output=xml", "<object><string name" },
    { "/reader/api/0/user-info?output=json", "{" },
    { "/reader/api/0/stream/items/ids?s=user/-/state/com.google/reading-list&n=20&ot=0&output=json"
      "&co=true&client=scroll&includeAllDirectStreamIds=true",
      "{\"itemRefs" },
    { "/reader/api/0/stream/items/ids?s=user/-/state/com.google/read&s=user/-/state/com.google/"
      "kept-unread&s=user/-/state/com.google/starred&n=3000&ot=0&co=true&client=scroll"
      "&includeAllDirectStreamIds=true",
      "<object><" },
    { "/reader/api/0/search/items/ids?q=harbour&num=50&output=xml&client=scroll", "<object><" },
    { "/reader/api/0/item/likers?i={item}&output=xml&client=scroll",
      "<object><list name=\"likers\"><object>" },
    { "/reader/api/0/stream/items/contents?i={item}", "{\"direction\"" },
    { "/reader/api/0/subscription/export", "<?xml" },
    { "/reader/atom/user%2F-%2Fstate%2Fcom.google%2Fstarred?n=20&client=scroll&ann=false",
      "<?xml" },
};

} // namespace

TEST_F(ReaderServiceTest, everyReadBeginsAsTheClientsGoodReplyTestsRequire)
{
    // Finds the first item, in account order, that has at least one liker, because the likers and
    // contents routes need the id of such an item.
    QByteArray likedItem;
    m_service->withState([&](ReaderServiceState &state) {
        for (const tavik::SampleItem &item : state.account->items()) {
            if (!item.likers.isEmpty()) {
                likedItem = tavik::ReaderItemId::atomId(item.id).toUtf8();
                break;
            }
        }
    });
    // Without a liked item, {item} would be replaced by nothing and two routes would fail for an
    // unrelated reason, so the test stops here.
    ASSERT_FALSE(likedItem.isEmpty());
    for (const GoodReply &route : goodReplies) {
        // replace edits a temporary copy, so the static table keeps its placeholder for the next
        // route.
        const QByteArray pathAndQuery = QByteArray(route.pathAndQuery).replace("{item}", likedItem);
        const tavik::HttpReply reply = get(pathAndQuery);
        EXPECT_EQ(reply.statusCode, 200) << pathAndQuery.constData();
        // On a mismatch, the route and the first 120 bytes of the body are printed, which is
        // enough to see which wrapper came back.
        EXPECT_TRUE(reply.body.startsWith(route.prefix)) << pathAndQuery.constData() << "\n"
                                                         << reply.body.left(120).constData();
    }
    // A 200 alone does not rule out a denied reply, so the signed-in unread count must also lack
    // the denied flag.
    EXPECT_FALSE(get("/reader/api/0/unread-count").body.contains("<boolean name=\"denied\""));
    EXPECT_TRUE(QString::fromUtf8(get("/reader/api/0/user-info?output=json").body)
                    .contains(QStringLiteral("\"email\"")));
}

TEST_F(ReaderServiceTest, idListsPutTheFeedFirstAndTheStreamThatMattersLast)
{
    // A tag's list as the folder/tag pass asks for it: non-empty replies are
    // long enough for its 30-character test, and each item's last direct
    // stream is the tag with the real user id.
    const QByteArray reply
        = get("/reader/api/0/stream/items/ids?s=user/-/label/Read%20later&n=50000"
              "&ot=0&output=json")
              .body;
    ASSERT_GE(reply.size(), 30);
    QString userId;
    // The real user id is read from the account because the reply names the label with it, not
    // with the '-' used in the query.
    m_service->withState([&](ReaderServiceState &state) { userId = state.account->user().userId; });
    const QVariantList refs
        = tavik::JSONValue(reply).toMap().value(QStringLiteral("itemRefs")).toList();
    ASSERT_FALSE(refs.isEmpty());
    for (const QVariant &ref : refs) {
        const QStringList streams
            = ref.toMap().value(QStringLiteral("directStreamIds")).toStringList();
        // Each ref must list exactly two streams, so checking the first and the last leaves
        // nothing in between.
        ASSERT_EQ(streams.size(), 2);
        EXPECT_TRUE(streams.first().startsWith(QLatin1String("feed/")));
        EXPECT_EQ(streams.last(), QStringLiteral("user/%1/label/Read later").arg(userId));
    }
    // Friends' shares end with the sharer's broadcast stream.
    const QVariantList shares
        = tavik::JSONValue(get("/reader/api/0/stream/items/ids?s=user/-/state/"
                               "com.google/broadcast-friends&n=500&output=json")
                               .body)
              .toMap()
              .value(QStringLiteral("itemRefs"))
              .toList();
    ASSERT_FALSE(shares.isEmpty());
    const QString last
        = shares.first().toMap().value(QStringLiteral("directStreamIds")).toStringList().last();
    // The first share's last stream must be a broadcast stream that does not hold the signed-in
    // user's id, that is, someone else's.
    EXPECT_TRUE(last.endsWith(QLatin1String("/state/com.google/broadcast"))
                && !last.contains(userId))
        << last.toStdString();
}

TEST_F(ReaderServiceTest, idListsAreNewestFirstAndPageWithContinuations)
{
    // A page of five is asked for; the assertion needs a full page, so the reading list must hold
    // more than five items for a continuation to exist.
    const QVariantMap first
        = tavik::JSONValue(get("/reader/api/0/stream/items/ids?s=user/-/state/com.google/"
                               "reading-list&n=5&output=json")
                               .body)
              .toMap();
    const QVariantList refs = first.value(QStringLiteral("itemRefs")).toList();
    ASSERT_EQ(refs.size(), 5);
    // No adjacent pair may rise in timestampUsec; equal stamps pass, so ties do not break the
    // order check.
    for (int i = 1; i < refs.size(); ++i) {
        EXPECT_GE(refs[i - 1].toMap().value(QStringLiteral("timestampUsec")).toLongLong(),
                  refs[i].toMap().value(QStringLiteral("timestampUsec")).toLongLong());
    }
    const QByteArray continuation = first.value(QStringLiteral("continuation")).toString().toUtf8();
    ASSERT_FALSE(continuation.isEmpty());
    // The continuation goes back as c= on an otherwise identical query to fetch the following
    // page.
    const QVariantList next = tavik::JSONValue(get("/reader/api/0/stream/items/ids?s=user/-/state/"
                                                   "com.google/reading-list&n=5&output=json&c="
                                                   + continuation)
                                                   .body)
                                  .toMap()
                                  .value(QStringLiteral("itemRefs"))
                                  .toList();
    ASSERT_FALSE(next.isEmpty());
    // The second page must start with another ref and be no newer than the first page's last one,
    // so pages neither repeat their head nor go back in time.
    EXPECT_NE(next.first(), refs.first());
    EXPECT_LE(next.first().toMap().value(QStringLiteral("timestampUsec")).toLongLong(),
              refs.last().toMap().value(QStringLiteral("timestampUsec")).toLongLong());
}

TEST_F(ReaderServiceTest, apiNeedsAnIssuedBearerTokenButTheAtomStreamDoesNot)
{
    // Without a bearer header, both a read and a write get 401; the fixture sets authChallenge so
    // that the status comes back as a reply.
    EXPECT_EQ(get("/reader/api/0/unread-count", false).statusCode, 401);
    EXPECT_EQ(send("POST", "/reader/api/0/edit-tag", "a=user/-/state/com.google/read&i=1", false)
                  .statusCode,
              401);
    // A token the service never issued is refused the same way as a missing one.
    m_accessToken = QStringLiteral("ya29.made-up");
    EXPECT_EQ(get("/reader/api/0/user-info?output=xml").statusCode, 401);

    // Built by hand rather than with send, this request carries only an Authorization header of
    // another scheme, never a bearer token, and must still get 200 with entries.
    tavik::HttpRequest atom;
    atom.url = m_service->url("/reader/atom/user/-/state/com.google/reading-list?xt=user/-/state/"
                              "com.google/read&n=20&ann=false");
    atom.headers.set("Authorization", "GoogleLogin auth=");
    const tavik::HttpResult result = tavik::HttpTransport::send(atom);
    ASSERT_TRUE(result.hasReply());
    EXPECT_EQ(result.reply().statusCode, 200);
    EXPECT_TRUE(result.reply().body.contains("<entry "));
}

TEST_F(ReaderServiceTest, writesNeedALiveEditToken)
{
    QByteArray id;
    m_service->withState([&](ReaderServiceState &state) {
        id = tavik::ReaderItemId::atomId(state.account->items().first().id).toUtf8();
    });
    // Stars the account's first item; only the T= value differs between the three sends.
    const QByteArray form = "ac=edit-tags&a=user/-/state/com.google/starred&i=" + id;
    // An empty token gets 400, while a token that is present but was never issued gets the body
    // 'invalid edit token', so the two cases are told apart.
    EXPECT_EQ(send("POST", "/reader/api/0/edit-tag?client=scroll", form + "&T=").statusCode, 400);
    EXPECT_EQ(send("POST", "/reader/api/0/edit-tag?client=scroll", form + "&T=forged").body,
              "invalid edit token");
    EXPECT_EQ(write("/reader/api/0/edit-tag?client=scroll", form), "OK");
}

TEST_F(ReaderServiceTest, signInByConsentPageTokenRequestAndRefresh)
{
    // The request is signed out and uses the out-of-band redirect uri; the test reads the code
    // from the page title.
    const QByteArray page = get("/o/oauth2/auth?response_type=code&client_id=tavik&redirect_uri="
                                "urn%3Aietf%3Awg%3Aoauth%3A2.0%3Aoob&scope=reader",
                                false)
                                .body;
    const qsizetype titleEnd = page.indexOf("</title>");
    // Takes the text between <title> and </title>, 7 being the length of the opening tag, then
    // keeps the last space-separated word: a title ending in 'code=abc' yields 'code=abc', which
    // is spliced into the form as it stands.
    const QByteArray title = page.left(titleEnd).mid(page.indexOf("<title>") + 7);
    const QByteArray lastWord = title.mid(title.lastIndexOf(' ') + 1);
    ASSERT_TRUE(lastWord.startsWith("code=")) << title.constData();

    const QByteArray exchange = "grant_type=authorization_code&" + lastWord
        + "&redirect_uri=urn%3Aietf%3Awg%3Aoauth%3A2.0%3Aoob&client_id=tavik&client_secret=s";
    // The exchange reply must carry a refresh_token, and its access_token replaces the fixture's
    // token below.
    const QVariantMap tokens
        = tavik::JSONValue(send("POST", "/o/oauth2/token", exchange, false).body).toMap();
    ASSERT_TRUE(tokens.contains(QStringLiteral("refresh_token")));
    EXPECT_EQ(send("POST", "/o/oauth2/token", exchange, false).statusCode,
              400); // codes are good once

    m_accessToken = tokens.value(QStringLiteral("access_token")).toString();
    // The new access token works on the userinfo route, which answers with the sample user's
    // email.
    EXPECT_EQ(
        tavik::JSONValue(get("/oauth2/v1/userinfo").body).toMap().value(QStringLiteral("email")),
        QStringLiteral("ada.sample@example.com"));

    const QByteArray refresh = "grant_type=refresh_token&refresh_token="
        + QUrl::toPercentEncoding(tokens.value(QStringLiteral("refresh_token")).toString());
    // Forced expiry makes the current token fail with 401; a refresh grant, sent signed out, then
    // yields a token that works again.
    m_service->expireAccessTokens();
    EXPECT_EQ(get("/reader/api/0/tag/list").statusCode, 401);
    m_accessToken = tavik::JSONValue(send("POST", "/o/oauth2/token", refresh, false).body)
                        .toMap()
                        .value(QStringLiteral("access_token"))
                        .toString();
    EXPECT_EQ(get("/reader/api/0/tag/list").statusCode, 200);

    // Revoking the refresh token also ends the access token got from it: the tag list turns 401,
    // and the same refresh grant is refused with invalid_grant.
    send("POST", "/o/oauth2/revoke",
         "token="
             + QUrl::toPercentEncoding(tokens.value(QStringLiteral("refresh_token")).toString()),
         false);
    EXPECT_EQ(get("/reader/api/0/tag/list").statusCode, 401);
    const tavik::HttpReply refused = send("POST", "/o/oauth2/token", refresh, false);
    EXPECT_EQ(refused.statusCode, 400);
    EXPECT_TRUE(refused.body.contains("invalid_grant"));
}

TEST_F(ReaderServiceTest, injectedFailuresHitTheirRouteAsOftenAsAsked)
{
    const QByteArray route = "/reader/api/0/unread-count";
    // Injected once on unread-count: the first call gets 503, the next one the normal 200, and
    // another route is not affected.
    m_service->injectFailure(route, { 503, false, 0, false, 1 });
    EXPECT_EQ(get(route).statusCode, 503);
    EXPECT_EQ(get(route).statusCode, 200);
    EXPECT_EQ(get("/reader/api/0/tag/list").statusCode, 200);

    // This injection must still answer 200, but with an empty body.
    m_service->injectFailure(route, { 0, true, 50, false, 1 });
    const tavik::HttpReply empty = get(route);
    EXPECT_EQ(empty.statusCode, 200);
    EXPECT_TRUE(empty.body.isEmpty());

    // Registered on the /reader/atom/ prefix, the failure hits the longer starred path, and both
    // sends below get no reply at all until clearFailures removes it.
    m_service->injectFailure("/reader/atom/", { 0, false, 0, true, -1 });
    tavik::HttpRequest dropped;
    dropped.url = m_service->url("/reader/atom/user/-/state/com.google/starred");
    EXPECT_FALSE(tavik::HttpTransport::send(dropped).hasReply());
    EXPECT_FALSE(tavik::HttpTransport::send(dropped).hasReply());
    m_service->clearFailures();
    EXPECT_TRUE(tavik::HttpTransport::send(dropped).hasReply());
    // Recorded even when dropped (the transport may retry a dropped
    // kept-alive connection once, so at least three).
    EXPECT_GE(m_service->requests("/reader/atom/user/-/state/com.google/starred").size(), 3);
}
