/*
 * Tests the three ways GoogleConnector gets an OAuth authorisation: from a keychain item with no
 * UI, through a sign-in sheet opened on the main thread through an AuthSheetPort, or not at all
 * once a sheet was cancelled. FakeSheet records each sheet request and holds its completion until
 * a test calls finish(), which posts that completion to the main thread, so a test decides when a
 * sheet ends and with what. AuthWorker calls getAuth() on its own thread, so tests can check that
 * concurrent waiters share one sheet and are released by a result, by quitting or by interruption.
 * The fixture plugs the sheet and a reload-counting application into the shared connector in
 * SetUp, and clears the quitting state in TearDown so no test carries it into the next.
 */
#include "data/reader/ApplicationDelegatePort.h"
#include "data/reader/AuthSheetDelegate.h"
#include "data/reader/AuthSheetPort.h"
#include "data/reader/GoogleConnector.h"
#include "platform/MainThread.h"
#include "support/crypto/Keychain.h"
#include "tests/common/TestSupport.h"
#include "tests/data/ReaderClientFixture.h"

#include <QRegularExpression>
#include <QThread>
#include <atomic>

namespace tavik::test {
namespace {

using AuthPtr = GoogleConnector::AuthPtr;

// A sign-in sheet that stays open until the test ends it.
class FakeSheet : public AuthSheetPort
{
public:
    // Keeps the completion instead of calling it, so the sheet stays open until finish(). The
    // connector must open sheets on the main thread even when a worker asked. A second beginSheet
    // replaces a pending completion without ever calling it.
    void beginSheet(const AuthSheetRequest &request, Completion completion) override
    {
        EXPECT_TRUE(MainThread::isMainThread());
        QMutexLocker locker(&m_mutex);
        ++m_opened;
        m_request = request;
        m_pending = std::move(completion);
    }
    int opened() const
    {
        QMutexLocker locker(&m_mutex);
        return m_opened;
    }
    AuthSheetRequest request() const
    {
        QMutexLocker locker(&m_mutex);
        return m_request;
    }
    // On the main thread, as the real sheet ends.
    void finish(AuthPtr auth, Error error = {})
    {
        // Posting rather than calling lets a test call finish() before the connector opens the
        // sheet: the task then runs inside getAuth()'s own event wait, after beginSheet has stored
        // the completion. The task captures this, so the sheet must still exist when it runs.
        MainThread::post([this, auth, error] {
            Completion completion;
            {
                QMutexLocker locker(&m_mutex);
                // The completion is taken out under the lock and called outside it, so a
                // completion that opens another sheet can reenter beginSheet without deadlocking
                // on the mutex.
                completion = std::move(m_pending);
                // A moved-from std::function is not guaranteed to be empty, so it is cleared
                // explicitly. A later finish() for the same sheet then finds nothing to call.
                m_pending = nullptr;
            }
            // With no sheet pending, for example a finish() posted before any sheet opened that is
            // served before one does, nothing happens and the result is lost.
            if (completion)
                completion(auth, error);
        });
    }

private:
    mutable QMutex m_mutex;
    int m_opened = 0;
    AuthSheetRequest m_request;
    Completion m_pending;
};

// Counts reloadDB calls, which tests expect only when the signed-in account changes.
class CountingApplication : public ApplicationDelegatePort
{
public:
    QObject *window() override { return nullptr; }
    void reloadDB() override { ++reloads; }
    // Atomic because anAccountChange... calls setAuthentication from four threads at once.
    std::atomic<int> reloads { 0 };
};

// Takes the ends of the sheets it asked the client to open.
class RecordingDelegate : public AuthSheetDelegate
{
public:
    // Returns a window object of its own, so a test can check that the sheet request was parented
    // to this delegate.
    QObject *window() override { return &m_window; }
    void windowControllerFinishedWithAuth(AuthPtr auth, const Error &error) override
    {
        // Each end is recorded with a kind that names the callback, so a test can tell which of
        // the two a sheet ended at.
        ends.append({ QStringLiteral("delegate"), auth, error });
    }
    void newOAuthWindowControllerFinishedWithAuth(AuthPtr auth, const Error &error) override
    {
        ends.append({ QStringLiteral("newOAuth"), auth, error });
    }
    struct End
    {
        QString kind;
        AuthPtr auth;
        Error error;
    };
    QList<End> ends;

private:
    QObject m_window;
};

// getAuth() on a worker thread; its result once it returned. An interrupted
// worker has been asked to stop before it asks.
class AuthWorker
{
public:
    // The thread starts at once. The lambda captures this and the connector by reference, so both
    // must outlive the thread, which the destructor's wait ensures for this object. Interruption
    // is requested before getAuth(), so the connector finds the request already set when it starts
    // to wait.
    explicit AuthWorker(GoogleConnector &connector, bool interrupted = false)
        : m_thread(QThread::create([this, &connector, interrupted] {
            if (interrupted)
                QThread::currentThread()->requestInterruption();
            // The result is written before the atomic flag is set. A reader that sees done()
            // return true therefore also sees the result.
            m_result = connector.getAuth();
            m_done = true;
        }))
    {
        m_thread->start();
    }
    // A worker still waiting when its test ends (the test has failed) is
    // released by quitting rather than hanging the run.
    ~AuthWorker()
    {
        // beginQuitting wakes a getAuth() still blocked on a sheet. The fixture's TearDown resets
        // that state for the next test.
        if (!m_done)
            MainThread::beginQuitting();
        // Joins the thread, so the lambda never touches this object after it is gone.
        m_thread->wait();
    }
    bool done() const { return m_done.load(); }
    AuthPtr result() const { return m_result; }

private:
    std::unique_ptr<QThread> m_thread;
    AuthPtr m_result;
    std::atomic<bool> m_done { false };
};

class GoogleConnectorAuth : public ReaderClientTest
{
protected:
    void SetUp() override
    {
        ReaderClientTest::SetUp();
        // Every test in the suite works on this connector with these two ports. Tests that need a
        // connector without a sheet port build their own.
        m_connector.setAuthSheetPort(m_sheet);
        m_connector.setApplicationDelegate(m_application);
    }
    void TearDown() override
    {
        // Runs before the base teardown, so a test that began quitting does not leave the next
        // test's connector in that state.
        MainThread::resetQuittingForTests();
        ReaderClientTest::TearDown();
    }

    static void storeInKeychain(const QString &persistence)
    {
        Keychain::defaultKeychain()->addGenericPassword(persistence, QStringLiteral("Tavik"),
                                                        QStringLiteral("OAuth"), true);
        UserDefaults::standardUserDefaults().setBool(QStringLiteral("OAuth2: Tavik"), true);
    }

    static AuthPtr signedInAuth(const QString &email)
    {
        auto auth = GTMOAuth2Authentication::authenticationWithServiceProvider(
            QStringLiteral("Google"), QUrl(QStringLiteral("https://accounts.example/token")),
            QStringLiteral("urn:ietf:wg:oauth:2.0:oob"), QStringLiteral("id"),
            QStringLiteral("secret"));
        auth->setRefreshToken(QStringLiteral("r-") + email);
        auth->setUserEmail(email);
        return auth;
    }

    static QString defaultsValue(const char *key)
    {
        // Reads a string that the connector records in the standard defaults, such as googleID or
        // googleIDHash.
        return UserDefaults::standardUserDefaults().stringForKey(QString::fromLatin1(key));
    }

    std::shared_ptr<FakeSheet> m_sheet = std::make_shared<FakeSheet>();
    std::shared_ptr<CountingApplication> m_application = std::make_shared<CountingApplication>();
};

// A usable keychain item gives an authorisation without a sheet. Later calls return the same
// object, and recording the first account does not reload the database. The hash is expected as 32
// upper-case hex digits.
TEST_F(GoogleConnectorAuth, takesTheKeychainAuthorisationWithoutASheetAndRecordsTheAccount)
{
    storeInKeychain(QStringLiteral("email=a%40b.c&refresh_token=r1&serviceProvider=Google"));
    EXPECT_TRUE(m_connector.getAuthWithoutSheet());
    const AuthPtr auth = m_connector.getAuth();
    ASSERT_TRUE(auth);
    EXPECT_EQ(auth->refreshToken(), QStringLiteral("r1"));
    EXPECT_TRUE(auth->shouldAuthorizeAllRequests());
    EXPECT_EQ(m_connector.getAuth(), auth);
    EXPECT_EQ(m_sheet->opened(), 0);
    EXPECT_EQ(defaultsValue("googleID"), QStringLiteral("a@b.c"));
    EXPECT_EQ(defaultsValue("googleIDHash"), GoogleConnector::generateHashForString("a@b.c"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$"))
                    .match(defaultsValue("googleIDHash"))
                    .hasMatch());
    EXPECT_EQ(m_application->reloads.load(), 0);
}

TEST_F(GoogleConnectorAuth, withoutASheetPortItIsACancelledSignIn)
{
    // Built without a sheet port, this connector cannot show a sheet. Asking for auth is then
    // counted as a cancel, not as a network failure.
    GoogleConnector connector;
    EXPECT_EQ(connector.getAuth(), nullptr);
    EXPECT_TRUE(connector.hasCancelledAuth());
    EXPECT_FALSE(connector.netWorkFailure());
    EXPECT_FALSE(connector.getAuthWithoutSheet());
}

TEST_F(GoogleConnectorAuth, aClosedSheetAnswersNilAtOnceFromThenOn)
{
    // On the main thread the wait serves events itself, so the sheet's end
    // arrives inside getAuth().
    m_sheet->finish(nullptr, Error(QStringLiteral("com.google.GTMOAuth2"), -1000));
    // After this cancel, no later request opens a sheet. Main-thread calls, getAuthentication and
    // a worker all answer nil, and the sheet count stays at 1.
    EXPECT_EQ(m_connector.getAuth(), nullptr);
    EXPECT_EQ(m_sheet->opened(), 1);
    EXPECT_EQ(m_sheet->request().keychainItemName, QStringLiteral("Tavik"));

    EXPECT_EQ(m_connector.getAuth(), nullptr);
    EXPECT_EQ(m_connector.getAuthentication(), nullptr);
    AuthWorker worker(m_connector);
    EXPECT_TRUE(spinUntil([&] { return worker.done(); }));
    EXPECT_EQ(worker.result(), nullptr);
    EXPECT_EQ(m_sheet->opened(), 1);
}

TEST_F(GoogleConnectorAuth, aNetworkFailureLetsGetAuthenticationTryAgain)
{
    // Finishing the sheet with this code marks a network failure. Unlike a cancel, this leaves
    // getAuthentication free to open a second sheet, which the next finish() ends with an account.
    m_sheet->finish(nullptr, Error(QStringLiteral("NSURLErrorDomain"), -1009));
    EXPECT_EQ(m_connector.getAuth(), nullptr);
    EXPECT_TRUE(m_connector.netWorkFailure());

    const AuthPtr auth = signedInAuth(QStringLiteral("a@b.c"));
    m_sheet->finish(auth);
    EXPECT_EQ(m_connector.getAuthentication(), auth);
    EXPECT_EQ(m_sheet->opened(), 2);
}

TEST_F(GoogleConnectorAuth, oneSheetServesEveryWaitingWorker)
{
    std::vector<std::unique_ptr<AuthWorker>> workers;
    for (int i = 0; i < 3; ++i)
        workers.push_back(std::make_unique<AuthWorker>(m_connector));
    // finish() must wait until the first worker has opened the sheet; otherwise it would find no
    // completion and the workers would never wake.
    ASSERT_TRUE(spinUntil([&] { return m_sheet->opened() == 1; }));
    const AuthPtr auth = signedInAuth(QStringLiteral("a@b.c"));
    m_sheet->finish(auth);
    ASSERT_TRUE(spinUntil([&] {
        return std::all_of(workers.begin(), workers.end(), [](const auto &w) { return w->done(); });
    }));
    for (const auto &worker : workers)
        EXPECT_EQ(worker->result(), auth);
    EXPECT_EQ(m_sheet->opened(), 1);
}

TEST_F(GoogleConnectorAuth, quittingWakesAWaitingWorkerWithNil)
{
    AuthWorker worker(m_connector);
    ASSERT_TRUE(spinUntil([&] { return m_sheet->opened() == 1; }));
    // Shows the worker is still blocked on the open sheet, so the wake-up below comes from
    // quitting alone.
    spinFor(50);
    EXPECT_FALSE(worker.done());
    MainThread::beginQuitting();
    ASSERT_TRUE(spinUntil([&] { return worker.done(); }));
    EXPECT_EQ(worker.result(), nullptr);
}

TEST_F(GoogleConnectorAuth, onlyASheetThatFailedOnTheWayIsANetworkFailure)
{
    // Each error code with whether the connector should count it as a network failure. Every row
    // counts as cancelled, and only the two rows marked true are also network failures.
    const QList<QPair<qint64, bool>> rows = {
        { -1000, false }, { 1000, false }, { -1012, false },
        { -1013, false }, { -1009, true }, { -1001, true },
    };
    for (const auto &[code, networkFailure] : rows) {
        SCOPED_TRACE(code);
        // A fresh connector for each row keeps one row's cancel from affecting the next.
        GoogleConnector connector;
        connector.windowControllerFinishedWithAuth(nullptr,
                                                   Error(QStringLiteral("some.domain"), code));
        EXPECT_TRUE(connector.hasCancelledAuth());
        EXPECT_EQ(connector.netWorkFailure(), networkFailure);
    }
}

TEST_F(GoogleConnectorAuth, theMainThreadJoinsASheetAWorkerOpened)
{
    AuthWorker worker(m_connector);
    ASSERT_TRUE(spinUntil([&] { return m_sheet->opened() == 1; }));
    const AuthPtr auth = signedInAuth(QStringLiteral("a@b.c"));
    // Ends while the main thread waits inside getAuth().
    m_sheet->finish(auth);
    EXPECT_EQ(m_connector.getAuth(), auth);
    ASSERT_TRUE(spinUntil([&] { return worker.done(); }));
    EXPECT_EQ(worker.result(), auth);
    EXPECT_EQ(m_sheet->opened(), 1);
}

TEST_F(GoogleConnectorAuth, aWorkerToldToStopLeavesTheSheetToTheNextOne)
{
    {
        // The inner scope destroys this worker, joining its thread, before the next one starts. It
        // answers nil without opening a sheet and without marking the sign-in cancelled.
        AuthWorker stopping(m_connector, true);
        ASSERT_TRUE(spinUntil([&] { return stopping.done(); }));
        EXPECT_EQ(stopping.result(), nullptr);
    }
    EXPECT_EQ(m_sheet->opened(), 0);

    AuthWorker next(m_connector);
    ASSERT_TRUE(spinUntil([&] { return m_sheet->opened() == 1; }));
    const AuthPtr auth = signedInAuth(QStringLiteral("a@b.c"));
    m_sheet->finish(auth);
    ASSERT_TRUE(spinUntil([&] { return next.done(); }));
    EXPECT_EQ(next.result(), auth);
}

TEST_F(GoogleConnectorAuth, delegatesSheetsEndAtTheDelegateNotAtTheClient)
{
    RecordingDelegate delegate;
    // False because a sheet had to be opened. That sheet is parented to the delegate's window, and
    // its end goes to the delegate's callback rather than changing the connector's own sign-in
    // state.
    EXPECT_FALSE(m_connector.getAuthForDelegate(&delegate));
    ASSERT_EQ(m_sheet->opened(), 1);
    EXPECT_EQ(m_sheet->request().parentWindow, delegate.window());
    m_sheet->finish(nullptr, Error(QStringLiteral("com.google.GTMOAuth2"), -1000));
    // The completion is posted, so the test spins the event loop until the delegate has received
    // it.
    ASSERT_TRUE(spinUntil([&] { return delegate.ends.size() == 1; }));
    EXPECT_EQ(delegate.ends[0].kind, QStringLiteral("delegate"));
    EXPECT_EQ(delegate.ends[0].error.code(), -1000);
    // The client's own sign-in state is untouched by the delegate's sheet.
    EXPECT_FALSE(m_connector.hasCancelledAuth());

    // Also opens a sheet, with no parent window, but returns true. Its end arrives at the newOAuth
    // callback.
    EXPECT_TRUE(m_connector.getAuthForNewOAuth(&delegate));
    ASSERT_EQ(m_sheet->opened(), 2);
    EXPECT_EQ(m_sheet->request().parentWindow, nullptr);
    EXPECT_EQ(m_sheet->request().keychainItemName, QStringLiteral("Tavik"));
    const AuthPtr auth = signedInAuth(QStringLiteral("a@b.c"));
    m_sheet->finish(auth);
    ASSERT_TRUE(spinUntil([&] { return delegate.ends.size() == 2; }));
    EXPECT_EQ(delegate.ends[1].kind, QStringLiteral("newOAuth"));
    EXPECT_EQ(delegate.ends[1].auth, auth);

    // With a usable keychain item no sheet opens.
    storeInKeychain(QStringLiteral("email=a%40b.c&refresh_token=r1&serviceProvider=Google"));
    // With a usable keychain item, asking for a delegate loads the authorisation and opens no
    // sheet, both the first time and the second.
    EXPECT_TRUE(m_connector.getAuthForDelegate(&delegate));
    EXPECT_EQ(m_connector.getAuthentication()->refreshToken(), QStringLiteral("r1"));
    EXPECT_TRUE(m_connector.getAuthForDelegate(&delegate));
    EXPECT_EQ(m_sheet->opened(), 2);
}

TEST_F(GoogleConnectorAuth, anAccountChangeRelaunchesOnceAndTheSameAccountNever)
{
    // The first account and a repeat of the same account are recorded without a reload. The four
    // threads that switch concurrently to a second account must trigger exactly one reload between
    // them.
    m_connector.setAuthentication(signedInAuth(QStringLiteral("first@x.y")));
    EXPECT_EQ(m_application->reloads.load(), 0);
    EXPECT_EQ(defaultsValue("googleID"), QStringLiteral("first@x.y"));

    m_connector.setAuthentication(signedInAuth(QStringLiteral("first@x.y")));
    EXPECT_EQ(m_application->reloads.load(), 0);

    std::vector<std::unique_ptr<QThread>> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back(QThread::create(
            [this] { m_connector.setAuthentication(signedInAuth(QStringLiteral("second@x.y"))); }));
        threads.back()->start();
    }
    for (auto &thread : threads)
        thread->wait();
    EXPECT_EQ(m_application->reloads.load(), 1);
    EXPECT_EQ(defaultsValue("googleID"), QStringLiteral("second@x.y"));
    EXPECT_EQ(defaultsValue("googleIDHash"), GoogleConnector::generateHashForString("second@x.y"));
}

TEST_F(GoogleConnectorAuth, markAuthExpiredRevokesAndForgetsButKeepsTheAccount)
{
    m_server.route("POST", "/o/oauth2/revoke", TestHttpResponse::text(200, ""));
    storeInKeychain(QStringLiteral("email=a%40b.c&refresh_token=r1&serviceProvider=Google"));
    ASSERT_TRUE(m_connector.getAuth());

    // Expiry clears the authorisation and the keychain item but keeps googleID. The revocation is
    // sent asynchronously, hence the spin below, and it sends the refresh token, here "r1".
    m_connector.markAuthExpired();
    EXPECT_EQ(m_connector.getAuthentication(), nullptr);
    EXPECT_FALSE(m_connector.getAuthWithoutSheet());
    EXPECT_TRUE(Keychain::defaultKeychain()
                    ->passwordForGenericService(QStringLiteral("Tavik"), QStringLiteral("OAuth"))
                    .isNull());
    EXPECT_EQ(defaultsValue("googleID"), QStringLiteral("a@b.c"));
    ASSERT_TRUE(spinUntil([&] { return !m_server.requests().isEmpty(); }));
    EXPECT_EQ(m_server.requests().first().body, "token=r1");
}

TEST_F(GoogleConnectorAuth, revocationSendsTheAccessTokenWhenThereIsNoRefreshToken)
{
    m_server.route("POST", "/o/oauth2/revoke", TestHttpResponse::text(200, ""));
    // The fixture's signIn() leaves an authorisation whose only token is "access-1", so the
    // revocation falls back to it.
    signIn();
    m_connector.markAuthExpired();
    EXPECT_EQ(m_connector.getAuthentication(), nullptr);
    ASSERT_TRUE(spinUntil([&] { return !m_server.requests().isEmpty(); }));
    EXPECT_EQ(m_server.requests().first().body, "token=access-1");
}

TEST_F(GoogleConnectorAuth, requestsGoOutUnsignedAfterACancelledSignIn)
{
    m_sheet->finish(nullptr, Error(QStringLiteral("com.google.GTMOAuth2"), -1000));
    m_server.route("GET", "/reader/api/0/user-info", TestHttpResponse::text(401, "denied"));
    // The cancelled sign-in does not hold the request back: it goes out without an Authorization
    // header, and the 401 reply makes isConnected false.
    EXPECT_FALSE(m_connector.isConnected());
    EXPECT_FALSE(m_server.requests().last().hasHeader("Authorization"));
}

} // namespace
} // namespace tavik::test
