#pragma once

#include "sharing/common/BlockingSteps.h"
#include "sharing/shorteners/ShortenerChoice.h"
#include "sharing/twitter/KPTwitterEngineDelegate.h"

#include <QHash>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

namespace tavik {

class SharingHost;
class SharingSheets;
class YHOAuthTwitterEngine;

// The tweet action of the main window: authorise once through the service's
// page in a sheet, then compose (text and short link, at most 140 units) and
// send. Lives on the main thread; only the shortening runs on a worker.
class TweetController : public KPTwitterEngineDelegate
{
public:
    TweetController(SharingHost &host, SharingSheets &sheets,
                    ShortenerChoice::ReaderShortener readerShortener = {},
                    ThreadRegistry &threads = ThreadRegistry::instance());
    ~TweetController() override;

    // Authorises when needed, else opens the compose sheet.
    void menuButtonTweetAction();

    // After every finished load of the authorisation sheet's view (and of
    // the preview): ends the sheet with 100 once the page has reached the
    // callback address of the pending request token.
    void authorizationPageLoaded(const QUrl &url);
    // The sheet ended; only 100 goes on to the access token.
    void authorizationSheetEnded(int returnCode);
    // Ends the sheet as authorised.
    void doCloseWebSheet();

    // The compose sheet's include-link check box: the text it shows next.
    QString tweetThisShowUrl(const QString &text, bool include) const;
    void tweetThisTweet(const QString &text);
    void tweetThisCancel();

    YHOAuthTwitterEngine *twitterEngine() const { return m_twitterEngine.get(); }
    const QString &shorturl() const { return m_shorturl; }

    // "twitterAccount": the authorised screen name.
    static QString accountDefaultsKey() { return QStringLiteral("twitterAccount"); }
    // The failure's description; a refusal by the service names its status.
    static QString failureDescription(const Error &error);

    // KPTwitterEngineDelegate
    void requestFailed(const QString &identifier, const Error &error) override;
    void statusesReceived(const QVariantList &statuses, const QString &identifier) override;
    void receivedRequestToken(YHOAuthTwitterEngine *engine) override;
    void receivedAccessToken(YHOAuthTwitterEngine *engine) override;
    void tokenRequestFailed(YHOAuthTwitterEngine *engine, const Error &error) override;

private:
    // A send on its way, and the draft it was sent from.
    struct Send
    {
        QString text;
        quint64 draft = 0;
    };

    void openCompose();
    void showDraft(const QString &text);
    // The send of `identifier`, if it is one of ours, taken from the list.
    std::optional<Send> takeSend(const QString &identifier);
    // Whether `send` belongs to the draft open now: a result of a send whose
    // sheet was cancelled must not end or change a newer one.
    bool isOpenDraft(const std::optional<Send> &send) const;
    bool hasSendOnItsWay() const;
    // `failure`: the failed request's error; null for a sent tweet.
    void report(bool sent, const Error &failure = Error());
    void closeComposeSheet();

    SharingHost &m_host;
    SharingSheets &m_sheets;
    ShortenerChoice::ReaderShortener m_readerShortener;
    BlockingSteps m_steps;
    std::unique_ptr<YHOAuthTwitterEngine> m_twitterEngine;
    QString m_shorturl;
    // Sends on their way by request identifier: a failure gives the text
    // back to the user.
    QHash<QString, Send> m_sends;
    // Counts the compose sheet's drafts; the sheet holds the last one while
    // m_draftOpen is set.
    quint64 m_draft = 0;
    bool m_draftOpen = false;
    // A new draft waits for its short link.
    bool m_preparing = false;
    QUrl m_callbackUrl;
};

} // namespace tavik
