#include "platform/MainThread.h"
#include "platform/UserDefaults.h"
#include "sharing/sendto/SendToController.h"
#include "sharing/sendto/SendToServices.h"
#include "sharing/sendto/SharingHost.h"
#include "sharing/twitter/TweetController.h"
#include "sharing/twitter/TweetText.h"
#include "sharing/ui/AccountSheet.h"
#include "sharing/ui/SharingActions.h"
#include "sharing/ui/SharingSheetsWidget.h"
#include "sharing/ui/TweetComposeSheet.h"
#include "sharing/ui/TwitterAuthSheet.h"
#include "support/crypto/Keychain.h"
#include "tests/common/TestSupport.h"
#include "tests/sharing/SharingTestSupport.h"
#include "tools/sharing/MicroblogService.h"
#include "tools/sharing/ShortenerService.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>
#include <gtest/gtest.h>

namespace tavik::test {
namespace {

class NullHost : public SharingHost
{
public:
    SendToContext context;
    SendToContext sendToContext() override { return context; }
    void openUrlInTab(const QString &) override { }
    void openURLInDefaultBrowser(const QString &) override { }
    void openMailLink(const QString &) override { }
    bool showWithNotification() override { return false; }
    void growlNotify(const QByteArray &, const QString &, const QString &, const QString &,
                     int) override
    { }
};

TEST(SharingActions, menusHoldEveryServiceAndEverythingStartsDisabled)
{
    QList<int> sent;
    int tweets = 0;
    SharingActions actions({ [&](int tag) { sent.append(tag); }, [&] { ++tweets; }, {}, {} });
    QList<int> tags;
    for (const SendToServices::Row &row : SendToServices::rows())
        tags.append(row.tag);
    for (QMenu *menu : { actions.sentToMenu(), actions.sentToContextMenu() }) {
        QList<int> inMenu;
        QStringList names;
        for (QAction *action : menu->actions()) {
            inMenu.append(action->data().toInt());
            names.append(action->text());
        }
        EXPECT_EQ(inMenu, tags);
        EXPECT_TRUE(names.contains(QStringLiteral("Instapaper")));
    }
    for (QAction *action : actions.windowActions() + actions.contextActions())
        EXPECT_FALSE(action->isEnabled()) << qPrintable(action->objectName());
    EXPECT_EQ(actions.sentToMenu()->menuAction()->objectName(), QStringLiteral("sentToMenu"));
    EXPECT_EQ(actions.serviceActions().first()->objectName(), QStringLiteral("deliciousItem"));

    actions.applyBlogMenus(SendToController::initBlogWithMenu(),
                           SendToController::initBlogWithMenuContext());
    for (QAction *blog : { actions.blogWithMenu, actions.blogWithOneMenu,
                           actions.blogWithMenuContext, actions.blogWithOneMenuContext })
        EXPECT_FALSE(blog->isVisible());

    actions.serviceActions().at(3)->setEnabled(true);
    actions.serviceActions().at(3)->trigger();
    actions.tweetThisContextMenu->setEnabled(true);
    actions.tweetThisContextMenu->trigger();
    EXPECT_EQ(sent, QList<int> { tags.at(3) });
    EXPECT_EQ(tweets, 1);
}

TEST(TweetComposeSheet, editorHoldsTheLimitAndTheBoxTogglesTheLink)
{
    QMainWindow window;
    window.show();
    const QString link = QStringLiteral("http://s.example/x");
    TweetComposeSheet::Handlers handlers;
    handlers.showUrl = [&](const QString &text, bool on) {
        return on ? TweetText::withLink(text, link) : TweetText::withoutLink(text, link);
    };
    TweetComposeSheet sheet(&window, handlers);
    sheet.setTweetText(QString(139, 'a'));
    sheet.open();
    QTest::keyClick(sheet.editor(), Qt::Key_B);
    EXPECT_EQ(sheet.tweetText().size(), 140);
    QTest::keyClick(sheet.editor(), Qt::Key_C); // at the limit: refused
    EXPECT_EQ(sheet.tweetText().size(), 140);
    EXPECT_EQ(sheet.counter()->text(), QStringLiteral("140"));
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
    sheet.editor()->paste();
    EXPECT_EQ(sheet.tweetText().size(), 140);
    QTest::keyClick(sheet.editor(), Qt::Key_Backspace); // deleting works
    EXPECT_EQ(sheet.tweetText().size(), 139);

    sheet.setTweetText("Title  " + link);
    EXPECT_TRUE(sheet.includeLinkBox()->isChecked());
    sheet.includeLinkBox()->setChecked(false);
    EXPECT_EQ(sheet.tweetText(), QStringLiteral("Title  "));
    sheet.includeLinkBox()->setChecked(true);
    EXPECT_EQ(sheet.tweetText(), "Title   " + link);
    EXPECT_EQ(sheet.counter()->text(), QString::number(8 + link.size()));
}

// At 140 units no key adds one, line breaks and tabs included, and a
// selected unit is not replaced either; deleting, moving and shortcuts work.
TEST(TweetComposeSheet, atTheLimitOnlyKeysThatAddNothingWork)
{
    QMainWindow window;
    window.show();
    TweetComposeSheet sheet(&window, {});
    sheet.open();
    struct Key
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    };
    const QString full = QString(139, 'a') + 'z';
    const struct
    {
        const char *name;
        bool selectLastUnit;
        QList<Key> keys;
        QString expected;
    } cases[] = {
        { "Return", false, { { Qt::Key_Return } }, full },
        { "Enter", false, { { Qt::Key_Enter, Qt::KeypadModifier } }, full },
        { "Shift+Return", false, { { Qt::Key_Return, Qt::ShiftModifier } }, full },
        { "Tab", false, { { Qt::Key_Tab } }, full },
        { "typing", false, { { Qt::Key_B } }, full },
        { "one for one", true, { { Qt::Key_B } }, full },
        { "Backspace", false, { { Qt::Key_Backspace } }, QString(139, 'a') },
        { "Delete of the selection", true, { { Qt::Key_Delete } }, QString(139, 'a') },
        { "moving, then Backspace",
          false,
          { { Qt::Key_Left }, { Qt::Key_Backspace } },
          QString(138, 'a') + 'z' },
        { "select all, then Delete",
          false,
          { { Qt::Key_A, Qt::ControlModifier }, { Qt::Key_Delete } },
          QString() },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sheet.setTweetText(full);
        QTextCursor cursor = sheet.editor()->textCursor();
        cursor.movePosition(QTextCursor::End);
        if (c.selectLastUnit)
            cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor);
        sheet.editor()->setTextCursor(cursor);
        for (const Key &key : c.keys)
            QTest::keyClick(sheet.editor(), key.key, key.modifiers);
        EXPECT_EQ(sheet.tweetText(), c.expected);
        EXPECT_EQ(sheet.counter()->text(), QString::number(c.expected.size()));
    }

    // Below the limit the same keys add their unit.
    sheet.setTweetText(QString(137, 'a'));
    QTextCursor cursor = sheet.editor()->textCursor();
    cursor.movePosition(QTextCursor::End);
    sheet.editor()->setTextCursor(cursor);
    QTest::keyClick(sheet.editor(), Qt::Key_Tab);
    QTest::keyClick(sheet.editor(), Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClick(sheet.editor(), Qt::Key_Return);
    EXPECT_EQ(sheet.tweetText().size(), 140);
    EXPECT_TRUE(sheet.tweetText().startsWith(QString(137, 'a') + '\t'));
}

class SheetsWithControllers : public testing::Test
{
protected:
    void SetUp() override
    {
        Keychain::useMemoryBackend(true);
        MainThread::resetQuittingForTests();
        m_window.show();
        m_sheets.setControllers(&m_sendTo, &m_tweet);
    }

    QMainWindow m_window;
    NullHost m_host;
    SharingSheetsWidget m_sheets { &m_window };
    SendToController m_sendTo { m_host, m_sheets };
    TweetController m_tweet { m_host, m_sheets };
};

TEST_F(SheetsWithControllers, accountSheetCancelForgetsAndOkKeepsTheName)
{
    const QString key = SendToController::accountDefaultsKey(SendToServices::Account::Diigo);
    UserDefaults::standardUserDefaults().setString(key, QStringLiteral("ann"));
    Keychain::defaultKeychain()->addGenericPassword(
        QStringLiteral("pw"), Keychain::serviceName(),
        SendToController::keychainAccount(SendToServices::Account::Diigo, "ann"), true);

    m_sheets.showAccountSheet(SendToServices::Account::Diigo);
    AccountSheet *sheet = m_sheets.accountSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->nameField()->text(), QStringLiteral("ann"));
    EXPECT_EQ(sheet->passwordField()->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(sheet->saveBox()->isChecked());
    sheet->reject();
    // The keyring is asked off the main thread.
    EXPECT_TRUE(spinUntil([] {
        return Keychain::defaultKeychain()
            ->passwordForGenericService(
                Keychain::serviceName(),
                SendToController::keychainAccount(SendToServices::Account::Diigo, "ann"))
            .isNull();
    }));

    m_sheets.showAccountSheet(SendToServices::Account::Diigo);
    ASSERT_TRUE(m_sheets.accountSheet());
    m_sheets.accountSheet()->nameField()->setText(QStringLiteral("bob"));
    m_sheets.accountSheet()->accept();
    EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey(key), QStringLiteral("bob"));
}

TEST_F(SheetsWithControllers, authorisationSheetReachesTheCallbackAndComposeFollows)
{
    MicroblogService service;
    ASSERT_TRUE(service.start());
    EndpointOverride endpoints(service.origin(), { "twitterApi", "twitterWeb" });
    UserDefaults::standardUserDefaults().setInteger(QStringLiteral("urlshortening"), 8);
    ArticlePtr article = Article::createDetached();
    article->setTitle(QStringLiteral("A title"));
    m_host.context.selectedArticle = article;

    m_tweet.menuButtonTweetAction();
    ASSERT_TRUE(
        spinUntil([&] { return m_sheets.composeSheet() && m_sheets.composeSheet()->isVisible(); }));
    EXPECT_EQ(m_sheets.composeSheet()->tweetText(), QStringLiteral("A title  "));
    EXPECT_EQ(service.requestsTo("/oauth/authorize").size(), 1);
    EXPECT_FALSE(Keychain::defaultKeychain()
                     ->passwordForGenericService(Keychain::serviceName(), "twit_demo")
                     .isEmpty());
    EXPECT_TRUE(spinUntil([&] { return !m_sheets.authorizationSheet(); }));
}

// A refused tweet leaves the user's text in the open sheet, with the
// failure shown over it; a sheet cancelled meanwhile opens again with it.
TEST_F(SheetsWithControllers, aFailedTweetKeepsTheTextInTheSheet)
{
    MicroblogService service;
    ASSERT_TRUE(service.start());
    EndpointOverride endpoints(service.origin(), { "twitterApi", "twitterWeb" });
    UserDefaults::standardUserDefaults().setInteger(QStringLiteral("urlshortening"), 8);
    ArticlePtr article = Article::createDetached();
    article->setTitle(QStringLiteral("A title"));
    m_host.context.selectedArticle = article;
    m_tweet.menuButtonTweetAction();
    ASSERT_TRUE(
        spinUntil([&] { return m_sheets.composeSheet() && m_sheets.composeSheet()->isVisible(); }));
    TweetComposeSheet *sheet = m_sheets.composeSheet();
    const auto tweetButton
        = [&] { return sheet->findChild<QPushButton *>(QStringLiteral("tweetThisTweetButton")); };
    const auto alert
        = [&] { return sheet->findChild<QMessageBox *>(QStringLiteral("sharingAlert")); };

    sheet->setTweetText(QStringLiteral("once only"));
    tweetButton()->click();
    ASSERT_TRUE(spinUntil([&] { return !sheet->isVisible(); }));
    ASSERT_TRUE(spinUntil([&] { return m_window.findChild<QMessageBox *>(); }));
    delete m_window.findChild<QMessageBox *>();

    // The same text again: the service refuses a duplicate.
    m_tweet.menuButtonTweetAction();
    ASSERT_TRUE(spinUntil([&] { return sheet->isVisible(); }));
    sheet->includeLinkBox()->setChecked(false);
    sheet->setTweetText(QStringLiteral("once only"));
    tweetButton()->click();
    ASSERT_TRUE(spinUntil([&] { return alert() != nullptr; }));
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->tweetText(), QStringLiteral("once only"));
    EXPECT_FALSE(sheet->includeLinkBox()->isChecked());
    EXPECT_FALSE(sheet->findChild<QProgressBar *>()->isVisible());
    EXPECT_EQ(alert()->text(), QStringLiteral("Not tweeted"));
    EXPECT_TRUE(alert()->informativeText().endsWith(QStringLiteral("(HTTP status 403)")))
        << qPrintable(alert()->informativeText());
    delete alert();

    // Cancelled while the send is on its way: the failure brings it back.
    tweetButton()->click();
    sheet->reject();
    ASSERT_TRUE(spinUntil([&] { return alert() != nullptr; }));
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->tweetText(), QStringLiteral("once only"));
    EXPECT_EQ(service.statuses(), QStringList { "once only" });
}

// The user's words go out once and are never lost: Tweet waits while a
// send is on its way, a late answer to a cancelled send leaves the newer
// draft as the user left it (a failure offers the old words beside it), and
// a short link too long for a tweet shows cut as it will be posted.
TEST_F(SheetsWithControllers, theTweetSheetNeverLosesOrDoublesTheWords)
{
    MicroblogService service;
    ShortenerService shortener;
    ASSERT_TRUE(service.start());
    ASSERT_TRUE(shortener.start());
    EndpointOverride endpoints(service.origin(), { "twitterApi", "twitterWeb" });
    EndpointOverride shortEndpoint(shortener.origin(), { "plainShortener" });
    UserDefaults::standardUserDefaults().setInteger(QStringLiteral("urlshortening"), 0);
    ArticlePtr article = Article::createDetached();
    article->setTitle(QStringLiteral("A title"));
    article->setLinkurl(QStringLiteral("http://x.example/a"));
    m_host.context.selectedArticle = article;
    const auto sheet = [&] { return m_sheets.composeSheet(); };
    const auto tweetButton
        = [&] { return sheet()->findChild<QPushButton *>(QStringLiteral("tweetThisTweetButton")); };
    const auto alerts = [&] { return m_window.findChildren<QMessageBox *>(); };
    const auto openDraft = [&] {
        m_tweet.menuButtonTweetAction();
        return spinUntil([&] { return sheet() && sheet()->isVisible(); }, 20000);
    };

    const struct
    {
        const char *name;
        // The send's answer comes late, with this status (0: the service's own).
        int lateStatus;
        bool cancelForANewDraft;
        int clicks;
        QString linkTail;
        bool posted;
    } cases[] = {
        { "cancelled, then a new draft; the send succeeds", 0, true, 1, {}, true },
        { "cancelled, then a new draft; the send fails", 500, true, 1, {}, false },
        { "Tweet clicked twice", -1, false, 2, {}, true },
        { "a short link longer than a tweet", -1, false, 1, QString(200, 'x'), true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        shortener.locked([&] { shortener.linkTail = c.linkTail; });
        ASSERT_TRUE(openDraft());
        if (c.linkTail.isEmpty())
            sheet()->setTweetText(QString::fromLatin1(c.name));
        const QString words = sheet()->tweetText();
        if (!c.linkTail.isEmpty()) {
            // What the sheet shows is what goes out, within the limit.
            EXPECT_EQ(words.size(), TweetText::Limit);
            EXPECT_EQ(sheet()->counter()->text(), QStringLiteral("140"));
        }
        if (c.lateStatus >= 0) {
            InjectedFailure late;
            late.statusCode = c.lateStatus;
            late.delayMs = 1500;
            late.times = 1;
            service.injectFailure("/1/statuses/update.xml", late);
        }
        const QStringList before = service.statuses();
        for (int click = 0; click < c.clicks; ++click)
            tweetButton()->click();
        EXPECT_FALSE(tweetButton()->isEnabled());

        const QString newer = QStringLiteral("a newer draft");
        if (c.cancelForANewDraft) {
            sheet()->reject();
            ASSERT_TRUE(openDraft());
            EXPECT_TRUE(tweetButton()->isEnabled());
            sheet()->setTweetText(newer);
        }
        ASSERT_TRUE(spinUntil([&] { return !alerts().isEmpty(); }));
        spinUntil([] { return false; }, 300); // nothing more comes
        ASSERT_EQ(alerts().size(), 1);
        QMessageBox *alert = alerts().constFirst();
        EXPECT_EQ(alert->text(), c.posted ? QStringLiteral("Tweet sent")
                                          : QStringLiteral("Not tweeted"));
        EXPECT_EQ(service.statuses(), c.posted ? before + QStringList { words } : before);
        if (c.cancelForANewDraft) {
            EXPECT_TRUE(sheet()->isVisible());
            EXPECT_EQ(sheet()->tweetText(), newer);
            EXPECT_TRUE(tweetButton()->isEnabled());
            EXPECT_EQ(alert->detailedText(), c.posted ? QString() : words);
            sheet()->reject();
        } else {
            EXPECT_FALSE(sheet()->isVisible());
        }
        delete alert;
        service.clearFailures();
    }
}

} // namespace
} // namespace tavik::test
