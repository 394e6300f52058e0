#pragma once

#include "data/reader/ArchivedListRead.h"
#include "data/reader/AuthSheetPort.h"
#include "data/reader/ParserServiceClient.h"
#include "data/reader/ReaderWriteTable.h"
#include "data/records/Article.h"
#include "data/records/LocalStateChanges.h"
#include "platform/Error.h"
#include "support/http/HttpRequest.h"
#include "support/http/HttpResult.h"

#include <QList>
#include <QMetaType>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QWaitCondition>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QEventLoop;

namespace tavik {

class ApplicationDelegatePort;
class AuthSheetDelegate;
class GTMOAuth2Authentication;
class ListReplyArchive;
class PasswordPromptPort;

// The one client of the reader service: the edit token, every write, the
// reads, and the OAuth 2.0 authorisation that signs them.
//
// Every operation is synchronous on the calling thread and may be called from
// many threads at once. Service calls never throw: they answer false, "" or
// an empty value on failure. The authorisation, the sign-in flags, the
// continuation and the own user id are guarded by one lock; no request and no
// wait for the main thread happens while it is held.
//
// Writes are split by the service's own seams: requests and the token here,
// writes in GoogleConnectorWrites.cpp, reads in GoogleConnectorReads.cpp, the
// authorisation in GoogleConnectorAuth.cpp, the unused password sign-in in
// GoogleConnectorPasswordSignIn.cpp.
class GoogleConnector : public ParserServiceClient
{
public:
    using AuthPtr = std::shared_ptr<GTMOAuth2Authentication>;
    using Write = ReaderWriteTable::Write;
    // Where failed writes go for a later replay: the request URL and the body
    // as sent; answers whether the write was queued. DataStorer::cacheURL by
    // default.
    using WriteQueue = std::function<bool(const QString &url, const QString &body)>;
    // Told of every write of a queued kind that the service accepted
    // directly, with its URL and body as sent, so that older queued writes
    // for the same item and state are never replayed after it.
    // OfflineWriteQueue::retireSupersededBy by default.
    using WriteDelivered = std::function<void(const QString &url, const QString &body)>;

    // How one request of the client is sent.
    struct RequestOptions
    {
        // Ask getAuth() and add the bearer token (only where it may go).
        bool sign = true;
        // -1012/-1013 call authExpired().
        bool authExpiredHook = true;
        // "networkActivityStart"/"networkActivityStop" around it.
        bool activity = false;
        // Log the reply body (verbose level). Off where the body is itself a
        // secret: the edit token, the password sign-in's session keys.
        bool logReplyBody = true;
    };

    // The outcome of replaying one queued write.
    enum class ReplayOutcome {
        Accepted,
        Failed,
        // Not a request to the configured reader service's API: never sent.
        Refused,
        // Ended by a stop or the quit before its reply came: no try of the
        // write's, which is sent again by the next replay.
        Cancelled,
    };

    static const QString NetworkActivityStartNotification; // "networkActivityStart"
    static const QString NetworkActivityStopNotification; // "networkActivityStop"
    static const QString KeychainItemName; // "Tavik"

    GoogleConnector();
    ~GoogleConnector() override;
    GoogleConnector(const GoogleConnector &) = delete;
    GoogleConnector &operator=(const GoogleConnector &) = delete;

    // --- Collaborators, set by the application (defaults for the core) ------
    // No sheet port: getAuth() behaves as if the user closed the sheet.
    void setAuthSheetPort(std::shared_ptr<AuthSheetPort> port);
    void setApplicationDelegate(std::shared_ptr<ApplicationDelegatePort> delegate);
    void setPasswordPromptPort(std::shared_ptr<PasswordPromptPort> port);
    void setWriteQueue(WriteQueue queue);
    void setWriteDelivered(WriteDelivered delivered);
    void setListReplyArchive(std::shared_ptr<ListReplyArchive> archive);
    std::shared_ptr<ListReplyArchive> listReplyArchive() const;

    // The client's own log level (7, or 15 for verbose request logging).
    void setLogLevel(quint32 level);

    // --- Requests ------------------------------------------------------------
    // Sends one request by the common rules: signed through getAuth() where
    // the bearer token may go, logged with secrets redacted, errors logged.
    HttpResult sendRequest(HttpRequest &request, const RequestOptions &options);
    // How many writes (the queued replay included) were begun and how many
    // are under way, for work that reads ahead: a reply asked for while a
    // write was under way, or before one began, may not show it.
    struct WriteMark
    {
        quint64 begun = 0;
        int underWay = 0;
    };
    WriteMark writeMark() const;
    // A fresh edit token, or "" when none could be had.
    QString getToken();
    static QString encodedHexString(const QString &text);
    // A hook without effect: a request refused with -1012/-1013 changes
    // nothing about the sign-in, only markAuthExpired() drops it.
    void authExpired() { }

    // --- Writes (GoogleConnectorWrites.cpp) ------------------------------------
    // Each one is a row of ReaderWriteTable: the operation picks the values,
    // the table gives the wire form, the queueing and the answer.
    bool setClicked(const ArticlePtr &article);
    bool setRead(const ArticlePtr &article) { return itemWrite(Write::Read, article); }
    bool setUnRead(const ArticlePtr &article) { return itemWrite(Write::UnRead, article); }
    bool setFavor(const ArticlePtr &article) { return itemWrite(Write::Favor, article); }
    bool setUnFavor(const ArticlePtr &article) { return itemWrite(Write::UnFavor, article); }
    bool setShare(const ArticlePtr &article) { return itemWrite(Write::Share, article); }
    bool setUnShare(const ArticlePtr &article) { return itemWrite(Write::UnShare, article); }
    bool setLike(const ArticlePtr &article) { return itemWrite(Write::Like, article); }
    bool setUnLike(const ArticlePtr &article) { return itemWrite(Write::UnLike, article); }
    bool editTagsForPost(const ArticlePtr &article, const QStringList &addTags,
                         const QStringList &removeTags);
    QString addComment(const ArticlePtr &article, const QString &comment);
    bool setShareWithNote(const ArticlePtr &article, const QString &note);
    bool addNote(const QString &note, const QString &title, const QStringList &tags, bool share);
    bool removeNote(const QString &itemId);
    bool setLabel(const QString &label, const QString &feed);
    bool unsetLabel(const QString &label, const QString &feed);
    bool setName(const QString &title, const QString &feed);
    // `feeds`: the stream ids (node keys) of the folder's subscriptions.
    bool renameFolder(const QString &oldLabel, const QString &newName, const QStringList &feeds);
    QString subscribeToFeed(const QString &feedAddress);
    bool unsubscribeFromFeed(const QString &feed);
    bool disableLabel(const QString &label);
    // The writes the user waits on, with how they ended told apart: the
    // window says why one failed, and a write whose answer never came may
    // have been made all the same.
    using Ending = ReaderWriteTable::Ending;
    Ending renameFolderEnding(const QString &oldLabel, const QString &newName,
                              const QStringList &feeds);
    Ending disableLabelEnding(const QString &label);
    struct QuickAdd
    {
        Ending ending = Ending::Unanswered;
        // The new subscription's stream id once Done.
        QString streamId;
    };
    QuickAdd subscribeToFeedEnding(const QString &feedAddress);
    bool markAllAsRead(const QString &streamId);
    // The same for the items crawled up to `cutOffUsec` (whole seconds, in
    // microseconds), the time the caller records the mark-all for.
    bool markAllAsRead(const QString &streamId, quint64 cutOffUsec);

    // --- Reads (GoogleConnectorReads.cpp) ----------------------------------------
    // A list request with its archive fall-back: a reply in the service's
    // object form is archived under the read's `archiveKey` and answered,
    // anything else answers the archived reply or "" (a read
    // `keptWhenApplied` neither archives nor answers the archive). With
    // `emptyWithoutReply`, no reply at all answers "" without reading the
    // archive.
    QString fetchArchivedList(const ArchivedListRead &read);
    // fetchArchivedList in its two halves: the reply, on any thread, and the
    // text it gives, which reads or writes the archive.
    ListReply fetchListReply(const ArchivedListRead &read);
    QString archivedListText(const ArchivedListRead &read, const ListReply &reply);
    static ArchivedListRead subscriptionListRead();
    static ArchivedListRead foldersOrderRead();
    // The reply, or "" without a good one; the reply is not kept here.
    QString getSubscriptionList();
    QString getFoldersOrder();
    QStringList getJSONIDsForFeed(const QString &query, const QString &since,
                                  const QString &number);
    // getJSONIDsForFeed in two steps: the reply's bytes, then its generic ids.
    QByteArray getJSONIDsUtf8ForFeed(const QString &query, const QString &number);
    static QStringList genericIDsOfJSONList(const QByteArray &utf8);
    QString getIDsForFeedAsJSON(const QString &query, const QString &since, const QString &number);
    QString getIDsForFeed(const QString &query, const QString &since, const QString &number);
    // The two id lists as the reply's bytes (empty when no reply came): the
    // readers take UTF-8, and a list of thousands of ids is not worth a trip
    // through UTF-16 and back.
    QByteArray getIDsForFeedAsJSONUtf8(const QString &query, const QString &since,
                                       const QString &number);
    QByteArray getIDsForFeedUtf8(const QString &query, const QString &since, const QString &number);
    QString getIDSForSearch(const QString &query);
    QString getLikesForPost(const QString &itemId);
    // Nothing when no reply came.
    std::optional<QList<ArticlePtr>> getItemDetails(const QStringList &itemIds);
    QString getFriendsString();
    bool isConnected();
    QString selfUserID() override;
    void fillSelfUserID();
    QString shortenURL(const QString &longUrl);
    bool sendSavedRequestToURL(const QString &url, const QString &body);
    // sendSavedRequestToURL() with the refusal told apart (the URL fails
    // OfflineWriteQueue::isReplayableURL): nothing was sent, and the row is
    // finished with: OfflineWriteQueue::retire() it. sendSavedRequestToURL
    // answers true for it, so that a replay that knows only YES and NO marks
    // it done rather than retrying it. A cancelled replay is told apart too.
    ReplayOutcome replaySavedRequest(const QString &url, const QString &body);

    QString _contid() const;
    void set_contid(const QString &contid) override;

    // --- Authorisation (GoogleConnectorAuth.cpp) -----------------------------------
    // The current authorisation: from memory, from the keychain, or from a
    // sign-in sheet this call waits for. Null after a cancelled sheet, and
    // when the program starts quitting while the call waits.
    AuthPtr getAuth();
    bool getAuthWithoutSheet();
    bool getAuthForDelegate(AuthSheetDelegate *delegate);
    bool getAuthForNewOAuth(AuthSheetDelegate *delegate);
    // Opens the client's own sheet on the application's window, on the main
    // thread. False when quitting began before it could open.
    bool showGoogleOAuth();
    void windowControllerFinishedWithAuth(const AuthPtr &auth, const Error &error);
    void setAuthentication(const AuthPtr &auth);
    AuthPtr getAuthentication();
    void markAuthExpired();
    void revokeAuthFromPrev();
    static QString generateHashForString(const QString &text);
    void resetCancelledAuth();
    void resetAuthForFailure();
    bool hasCancelledAuth() const;
    bool netWorkFailure() const;

    bool shownehint() const;
    void setShownehint(bool value);

    // The sign-in sheet's request for the client's own sheets.
    static AuthSheetRequest authSheetRequest(QObject *parentWindow);

    // --- The older password sign-in (GoogleConnectorPasswordSignIn.cpp) --------
    // Nothing in the program calls these; they are kept for accounts of the
    // provider's older login kind.
    QString _SID() const;
    QString readSID();
    QString getSID();
    QString getGoogleSID();
    QStringList checkAccount(const QString &account, const QString &password,
                             const QString &captchaToken, const QString &captchaValue);

private:
    struct SignInReply;

    struct WriteOutcome
    {
        HttpResult result;
        // The failure went into the write queue.
        bool queued = false;
    };

    // One write of the table: a fresh edit token, then the form of `values`;
    // a failure of the queued kind goes to the write queue.
    WriteOutcome sendWrite(Write write, const ReaderWriteTable::Values &values);
    // sendWrite() answered by the row's success rule.
    bool write(Write write, const ReaderWriteTable::Values &values);
    // sendWrite() answered by the row's text rule.
    QString writeForText(Write write, const ReaderWriteTable::Values &values);
    struct EndedWrite
    {
        Ending ending;
        // By the row's text rule.
        QString text;
    };
    // sendWrite() answered by how it ended.
    EndedWrite writeEnding(Write write, const ReaderWriteTable::Values &values);
    // A write of the one item of `article` (its feedID as "i=").
    bool itemWrite(Write write, const ArticlePtr &article);
    QString sendRead(const QString &pathAndQuery, ReplyKind kind, bool listHeaders,
                     const RequestOptions &options);
    QByteArray sendReadUtf8(const QString &pathAndQuery, ReplyKind kind, bool listHeaders,
                            const RequestOptions &options);
    void postActivity(const QString &name);

    // Opens a sign-in sheet on the main thread (inline when called there);
    // without a sheet port it ends at once, as closed by the user. False when
    // quitting began before it could open.
    bool openSheet(const std::function<QObject *()> &parentWindow,
                   const AuthSheetPort::Completion &finished);
    bool waitForSheet();
    void waitOnMainThread();
    void waitOnWorkerThread();
    bool signInSettled() const; // with m_mutex held
    void sheetEnded();
    void dropAuthorisation();
    void recordAccount(const QString &email);

    HttpResult sendPasswordForm(const QString &account, const QString &password,
                                const QString &captchaToken, const QString &captchaValue,
                                double timeout);
    static SignInReply readSignInReply(const QString &text);

    // Counts one write from its token request to its answer, here and among
    // the user's changes (LocalStateChanges); `address` is where it goes.
    class WriteUnderWay
    {
    public:
        WriteUnderWay(GoogleConnector &connector, const QString &address);
        ~WriteUnderWay();
        WriteUnderWay(const WriteUnderWay &) = delete;
        WriteUnderWay &operator=(const WriteUnderWay &) = delete;

    private:
        GoogleConnector &m_connector;
        const LocalStateChanges::WriteUnderWay m_change;
    };
    std::atomic<quint64> m_writesBegun { 0 };
    std::atomic<int> m_writesUnderWay { 0 };

    mutable QMutex m_mutex;
    QWaitCondition m_signInChanged;
    AuthPtr m_auth; // mAuth
    bool m_hasCancelledAuth = false;
    bool m_netWorkFailure = false;
    bool m_sheetOpen = false;
    QString m_contid;
    QString m_selfUserID;
    QString m_SID;
    bool m_needsCaptcha = false;
    QString m_captchaToken;
    QString m_captchaURL;
    bool m_shownehint = false;
    // Main-thread waits in getAuth(), nested; touched on the main thread only.
    QList<QEventLoop *> m_mainThreadWaits;

    // Makes the compare-and-store of the account one step, so that an account
    // change announced by several threads relaunches once.
    QMutex m_accountMutex;

    mutable QMutex m_portsMutex;
    std::shared_ptr<AuthSheetPort> m_sheetPort;
    std::shared_ptr<ApplicationDelegatePort> m_applicationDelegate;
    std::shared_ptr<PasswordPromptPort> m_passwordPrompt;
    WriteQueue m_writeQueue;
    WriteDelivered m_writeDelivered;
    std::shared_ptr<ListReplyArchive> m_listArchive;
};

} // namespace tavik

Q_DECLARE_METATYPE(tavik::GoogleConnector *)
