/*
 * Exercises the sharing UI under GoogleTest: the send-to and tweet menu actions, the tweet compose
 * sheet's 140-unit limit against every way text can reach its editor, and the account,
 * authorisation and compose sheets driven by SendToController and TweetController. Sheets are
 * shown over a visible QMainWindow and driven with synthetic key, input-method and drag-and-drop
 * events. Results are read back from the sheet's text, counter label, undo history and message
 * boxes. The controller tests keep passwords in Keychain's memory backend and redirect the Twitter
 * endpoints to a local MicroblogService, so statuses are posted to and read from that service.
 * Asynchronous results are awaited with spinUntil rather than fixed sleeps.
 */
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
#include "tests/common/Screenshot.h"
#include "tests/common/TestSupport.h"
#include "tests/sharing/SharingTestSupport.h"
#include "tools/sharing/MicroblogService.h"
#include "tools/sharing/ShortenerService.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace tavik::test {
namespace {

// A SharingHost that only hands back the context a test stores in its public field; every browser,
// mail and notification call does nothing and showWithNotification reports false, so the
// controllers run without opening anything outside the test.
class NullHost : public SharingHost
{
public:
    // The tweet tests put the selected article here before asking the controller for a draft.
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
    // The first handler records the tag of each service action that fires and the second counts
    // tweet requests; the last two handlers are left empty for this test.
    SharingActions actions({ [&](int tag) { sent.append(tag); }, [&] { ++tweets; }, {}, {} });
    QList<int> tags;
    // The expected menu order is the order of SendToServices::rows(), compared by tag.
    for (const SendToServices::Row &row : SendToServices::rows())
        tags.append(row.tag);
    // Both the window menu and the context menu must list every service in the same order, each
    // action carrying its tag as its data.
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
    // A freshly built SharingActions leaves every window and context action disabled; the object
    // name in the failure message identifies any that is not.
    for (QAction *action : actions.windowActions() + actions.contextActions())
        EXPECT_FALSE(action->isEnabled()) << qPrintable(action->objectName());
    EXPECT_EQ(actions.sentToMenu()->menuAction()->objectName(), QStringLiteral("sentToMenu"));
    EXPECT_EQ(actions.serviceActions().first()->objectName(), QStringLiteral("deliciousItem"));

    // With the controller's initial blog-menu state applied, all four blog entries stay hidden.
    actions.applyBlogMenus(SendToController::initBlogWithMenu(),
                           SendToController::initBlogWithMenuContext());
    for (QAction *blog : { actions.blogWithMenu, actions.blogWithOneMenu,
                           actions.blogWithMenuContext, actions.blogWithOneMenuContext })
        EXPECT_FALSE(blog->isVisible());

    // QAction::trigger does nothing on a disabled action, so each is enabled first; the fourth
    // service must report exactly its own tag, and the context tweet action must reach the tweet
    // handler once.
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
    // showUrl receives the current text and the box's new state, and what it returns becomes the
    // sheet's text; here it adds or removes the fixed link through TweetText.
    handlers.showUrl = [&](const QString &text, bool on) {
        return on ? TweetText::withLink(text, link) : TweetText::withoutLink(text, link);
    };
    TweetComposeSheet sheet(&window, handlers);
    // Starting at 139 units leaves room for exactly one more key.
    sheet.setTweetText(QString(139, 'a'));
    sheet.open();
    QTest::keyClick(sheet.editor(), Qt::Key_B);
    EXPECT_EQ(sheet.tweetText().size(), 140);
    QTest::keyClick(sheet.editor(), Qt::Key_C); // at the limit: refused
    EXPECT_EQ(sheet.tweetText().size(), 140);
    EXPECT_EQ(sheet.counter()->text(), QStringLiteral("140"));
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
    // A paste at 140 units is refused whole rather than cut to fit.
    sheet.editor()->paste();
    EXPECT_EQ(sheet.tweetText().size(), 140);
    QTest::keyClick(sheet.editor(), Qt::Key_Backspace); // deleting works
    EXPECT_EQ(sheet.tweetText().size(), 139);

    // Text ending in the link makes the sheet tick the box; unticking drops the link but keeps
    // both spaces, and ticking again adds one more space before it, so the counter reads 7 + 1 +
    // 18 = 26.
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
    // One key press; modifiers default to none so most cases name only the key.
    struct Key
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    };
    // A final 'z' after 139 'a' makes the last unit distinguishable, so replacing, deleting or
    // moving past it shows in the result.
    const QString full = QString(139, 'a') + 'z';
    // Each case starts from the full text with the cursor at the end, optionally with the last
    // unit selected, sends its keys and expects the given text; "one for one" shows that typing
    // over the selected 'z' is refused even though the length would stay 140.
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
    // The counter must always equal the expected length; for "moving, then Backspace" the cursor
    // steps before 'z', so an 'a' is removed and 'z' stays last.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sheet.setTweetText(full);
        QTextCursor cursor = sheet.editor()->textCursor();
        cursor.movePosition(QTextCursor::End);
        // Moving Left with KeepAnchor selects the final 'z', which the selection cases type over
        // or delete.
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
    // From 137 units Tab, Shift+Return and Return each add one unit, reaching exactly 140 with the
    // tab directly after the letters.
    QTextCursor cursor = sheet.editor()->textCursor();
    cursor.movePosition(QTextCursor::End);
    sheet.editor()->setTextCursor(cursor);
    QTest::keyClick(sheet.editor(), Qt::Key_Tab);
    QTest::keyClick(sheet.editor(), Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClick(sheet.editor(), Qt::Key_Return);
    EXPECT_EQ(sheet.tweetText().size(), 140);
    EXPECT_TRUE(sheet.tweetText().startsWith(QString(137, 'a') + '\t'));
}

// Keys that type whatever their modifiers: on some layouts AltGr arrives as
// Ctrl+Alt, and Ctrl+Shift types a zero-width non-joiner.
void typeAsTheDesktopSends(QWidget *editor, Qt::Key key, const QString &text,
                           Qt::KeyboardModifiers modifiers)
{
    // Press and release both carry the given text, so the editor receives that character together
    // with modifiers that would usually mark a shortcut.
    QTest::sendKeyEvent(QTest::Press, editor, key, text, modifiers);
    QTest::sendKeyEvent(QTest::Release, editor, key, text, modifiers);
}

// Fixture with a handler-less compose sheet already open over a shown window, so each test can
// type straight away.
class OpenTweetSheet : public testing::Test
{
protected:
    void SetUp() override
    {
        window.show();
        sheet.open();
    }

    QMainWindow window;
    // Declared after window, so the sheet is built once the window exists and destroyed before it.
    TweetComposeSheet sheet { &window, {} };
};

// Every way text comes in is held to the limit. At 140 units the text and
// the cursor stay as they were; at 100 the same way adds its text, at the
// cursor (a drop where it is dropped).
TEST_F(OpenTweetSheet, everyWayTextComesInHoldsTheLimit)
{
    TweetTextEdit *editor = sheet.editor();
    // Wraps a key event in a callable so every way below is run the same way by the loop.
    const auto key = [editor](Qt::Key key, const QString &text, Qt::KeyboardModifiers modifiers) {
        return [=] { typeAsTheDesktopSends(editor, key, text, modifiers); };
    };
    const QString zwnj(QChar(0x200C));
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    // Position 50 lies inside both starting texts (100 and 140 units), so an insertion at the
    // cursor is told apart from one at either end.
    const qsizetype cursorAt = 50;
    const struct
    {
        const char *name;
        QString inserted;
        std::function<void()> enter;
        // Only the drop case inserts where it lands; the test expects a drop at (1, 1) to land at
        // position 0.
        bool atTheCursor = true;
    } ways[] = {
        { "AltGr as Ctrl+Alt", "@", key(Qt::Key_Q, "@", Qt::ControlModifier | Qt::AltModifier) },
        { "AltGr+Shift", QString(QChar(0x2019)),
          key(Qt::Key_B, QString(QChar(0x2019)),
              Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier) },
        { "Ctrl+Shift typing a zero-width non-joiner", zwnj,
          key(Qt::Key_2, zwnj, Qt::ControlModifier | Qt::ShiftModifier) },
        { "Meta with a letter", "m", key(Qt::Key_M, "m", Qt::MetaModifier) },
        { "a format character", QString(QChar(0x200F)),
          key(Qt::Key_unknown, QString(QChar(0x200F)), Qt::NoModifier) },
        { "a private-use character", QString(QChar(0xE000)),
          key(Qt::Key_unknown, QString(QChar(0xE000)), Qt::NoModifier) },
        { "a character of two units", emoji, key(Qt::Key_unknown, emoji, Qt::NoModifier) },
        { "paste", "pasted",
          [editor] {
              QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
              QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
          } },
        { "input method commit", "committed",
          [editor] {
              // An input-method commit reaches the editor without any key event, so the limit must
              // hold for this path too.
              QInputMethodEvent commit;
              commit.setCommitString(QStringLiteral("committed"));
              QCoreApplication::sendEvent(editor, &commit);
          } },
        { "drop", "dropped",
          [editor] {
              QMimeData data;
              data.setText(QStringLiteral("dropped"));
              // A drop comes after the drag entered.
              QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction, &data, Qt::LeftButton,
                                    Qt::NoModifier);
              QCoreApplication::sendEvent(editor->viewport(), &enter);
              QDropEvent drop(QPointF(1, 1), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
              QCoreApplication::sendEvent(editor->viewport(), &drop);
          },
          false },
    };
    // digits(14) is 140 units, exactly the limit, and digits(10) is 100, which leaves room for
    // every insertion listed here.
    const auto digits = [](int tens) { return QStringLiteral("0123456789").repeated(tens); };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        // Each way runs from a full text and from a shorter one, so refusal and acceptance are
        // checked with the same event.
        for (const QString &before : { digits(14), digits(10) }) {
            sheet.setTweetText(before);
            QTextCursor cursor = editor->textCursor();
            cursor.setPosition(cursorAt);
            editor->setTextCursor(cursor);
            way.enter();
            QString expected = before;
            // At the limit the expected text stays the starting text.
            if (before.size() < TweetText::Limit)
                expected.insert(way.atTheCursor ? cursorAt : 0, way.inserted);
            EXPECT_EQ(sheet.tweetText(), expected) << before.size();
            EXPECT_EQ(sheet.counter()->text(), QString::number(expected.size()));
            // A refused edit must neither move the cursor nor leave a selection behind.
            if (before.size() == TweetText::Limit) {
                EXPECT_EQ(editor->textCursor().position(), cursorAt);
                EXPECT_FALSE(editor->textCursor().hasSelection());
            }
        }
    }
}

// A refused edit leaves the history as if it had not been tried: the keys
// typed before it stay, undo takes them back as one step, and redo brings
// back only what was accepted.
TEST_F(OpenTweetSheet, aRefusedEditLeavesTheHistoryAsItWas)
{
    TweetTextEdit *editor = sheet.editor();
    // 138 units leave room for exactly 'b' and 'c'; the AltGr-style '@' that follows is then
    // refused at 140.
    const QString start(138, 'a');
    sheet.setTweetText(start);
    editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor, QStringLiteral("bc"));
    typeAsTheDesktopSends(editor, Qt::Key_Q, QStringLiteral("@"),
                          Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(sheet.tweetText(), start + "bc");
    EXPECT_EQ(editor->textCursor().position(), 140);
    // The refused edit must not appear in the history, so no redo step is available.
    EXPECT_FALSE(editor->document()->isRedoAvailable());
    spinFor(50); // the counter's layout
    EXPECT_FALSE(
        test::saveScreenshot(&sheet, QStringLiteral("tweet-sheet-at-the-limit")).isEmpty());

    // Undo takes back both typed keys in one step, and redo restores them with no trace of the
    // refused '@'.
    editor->undo();
    EXPECT_EQ(sheet.tweetText(), start);
    editor->redo();
    EXPECT_EQ(sheet.tweetText(), start + "bc");
    EXPECT_FALSE(editor->document()->isRedoAvailable());
    EXPECT_EQ(sheet.counter()->text(), QStringLiteral("140"));
}

// Fixture wiring one SharingSheetsWidget to SendToController and TweetController that share a
// NullHost, with passwords kept in memory and MainThread's quitting state reset before the window
// is shown and the controllers attached.
class SheetsWithControllers : public testing::Test
{
protected:
    void SetUp() override
    {
        // Must come before any keychain use, so passwords the tests store stay in memory.
        Keychain::useMemoryBackend(true);
        MainThread::resetQuittingForTests();
        m_window.show();
        m_sheets.setControllers(&m_sendTo, &m_tweet);
    }

    // Declaration order matters: host and sheets widget must exist before the controllers
    // constructed from them, and members are destroyed in reverse order.
    QMainWindow m_window;
    NullHost m_host;
    SharingSheetsWidget m_sheets { &m_window };
    SendToController m_sendTo { m_host, m_sheets };
    TweetController m_tweet { m_host, m_sheets };
};

TEST_F(SheetsWithControllers, accountSheetCancelForgetsAndOkKeepsTheName)
{
    // Seeds a remembered name and a saved password for Diigo, so the sheet should open prefilled
    // with the save box ticked.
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
    // Cancelling forgets the saved password for that name; the removal completes asynchronously,
    // hence the wait below.
    sheet->reject();
    // The keyring is asked off the main thread.
    EXPECT_TRUE(spinUntil([] {
        return Keychain::defaultKeychain()
            ->passwordForGenericService(
                Keychain::serviceName(),
                SendToController::keychainAccount(SendToServices::Account::Diigo, "ann"))
            .isNull();
    }));

    // A second sheet is opened; accepting it stores the edited name under the same defaults key.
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
    // The Twitter API and web endpoints point at the local service for as long as this guard
    // lives.
    EndpointOverride endpoints(service.origin(), { "twitterApi", "twitterWeb" });
    UserDefaults::standardUserDefaults().setInteger(QStringLiteral("urlshortening"), 8);
    // A detached article with only a title is what the controller drafts from.
    ArticlePtr article = Article::createDetached();
    article->setTitle(QStringLiteral("A title"));
    m_host.context.selectedArticle = article;

    // The authorisation step must hit /oauth/authorize once and leave a credential under
    // twit_demo, and the compose sheet must open with the title followed by two spaces.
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

    // The first send of this text succeeds: the sheet closes and a message box appears on the
    // window, which is deleted so later searches find only the next alert.
    sheet->setTweetText(QStringLiteral("once only"));
    tweetButton()->click();
    ASSERT_TRUE(spinUntil([&] { return !sheet->isVisible(); }));
    ASSERT_TRUE(spinUntil([&] { return m_window.findChild<QMessageBox *>(); }));
    delete m_window.findChild<QMessageBox *>();

    // The same text again: the service refuses a duplicate.
    m_tweet.menuButtonTweetAction();
    // The controller reopens the same sheet object, so the pointer taken above stays valid.
    ASSERT_TRUE(spinUntil([&] { return sheet->isVisible(); }));
    // Unticking the box keeps the link out, so this status equals the first one and the service
    // refuses it as a duplicate.
    sheet->includeLinkBox()->setChecked(false);
    sheet->setTweetText(QStringLiteral("once only"));
    tweetButton()->click();
    ASSERT_TRUE(spinUntil([&] { return alert() != nullptr; }));
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->tweetText(), QStringLiteral("once only"));
    EXPECT_FALSE(sheet->includeLinkBox()->isChecked());
    // After the failure the sheet is usable again: text and box state kept, progress bar hidden,
    // and the alert, attached to the sheet, ends with the HTTP status.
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
// a short link too long for a tweet shows cut as it will be posted, as do
// keys that type at the limit.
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
    // With a link URL the shortener is involved; its linkTail lets one case make the short link
    // longer than a tweet.
    article->setLinkurl(QStringLiteral("http://x.example/a"));
    m_host.context.selectedArticle = article;
    const auto sheet = [&] { return m_sheets.composeSheet(); };
    const auto tweetButton
        = [&] { return sheet()->findChild<QPushButton *>(QStringLiteral("tweetThisTweetButton")); };
    const auto alerts = [&] { return m_window.findChildren<QMessageBox *>(); };
    // Opens a draft through the controller and waits up to 20 seconds for the sheet; the result
    // feeds ASSERT_TRUE so a sheet that never opens stops the case.
    const auto openDraft = [&] {
        m_tweet.menuButtonTweetAction();
        return spinUntil([&] { return sheet() && sheet()->isVisible(); }, 20000);
    };

    // Each case sends once or twice and expects exactly one alert; a lateStatus of -1 injects
    // nothing, any other value delays the next update's answer.
    const struct
    {
        const char *name;
        // The send's answer comes late, with this status (0: the service's own).
        int lateStatus;
        bool cancelForANewDraft;
        int clicks;
        QString linkTail;
        bool posted;
        bool typedAtTheLimit = false;
    } cases[] = {
        { "cancelled, then a new draft; the send succeeds", 0, true, 1, {}, true },
        { "cancelled, then a new draft; the send fails", 500, true, 1, {}, false },
        { "Tweet clicked twice", -1, false, 2, {}, true },
        { "a short link longer than a tweet", -1, false, 1, QString(200, 'x'), true },
        { "keys that type at the limit", -1, false, 1, {}, true, true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        shortener.locked([&] { shortener.linkTail = c.linkTail; });
        ASSERT_TRUE(openDraft());
        // Cases without a long tail replace the draft with their own name, so each posted status
        // differs and no case is refused as a duplicate of an earlier one.
        if (c.linkTail.isEmpty())
            sheet()->setTweetText(QString::fromLatin1(c.name));
        // From 140 units, the AltGr-style '@' and the Ctrl+Shift zero-width non-joiner must both
        // be refused, leaving exactly 140.
        if (c.typedAtTheLimit) {
            sheet()->setTweetText(QString(139, 'a') + 'z');
            typeAsTheDesktopSends(sheet()->editor(), Qt::Key_Q, QStringLiteral("@"),
                                  Qt::ControlModifier | Qt::AltModifier);
            typeAsTheDesktopSends(sheet()->editor(), Qt::Key_2, QString(QChar(0x200C)),
                                  Qt::ControlModifier | Qt::ShiftModifier);
        }
        // Captured before sending: a post must record exactly these words.
        const QString words = sheet()->tweetText();
        if (!c.linkTail.isEmpty() || c.typedAtTheLimit) {
            // What the sheet shows is what goes out, within the limit.
            EXPECT_EQ(words.size(), TweetText::Limit);
            EXPECT_EQ(sheet()->counter()->text(), QStringLiteral("140"));
        }
        // The failure applies once to the update endpoint and holds the answer for 1.5 s, long
        // enough to cancel and open a new draft while the send is pending.
        if (c.lateStatus >= 0) {
            InjectedFailure late;
            late.statusCode = c.lateStatus;
            late.delayMs = 1500;
            late.times = 1;
            service.injectFailure("/1/statuses/update.xml", late);
        }
        const QStringList before = service.statuses();
        // Two clicks must still post once; the button is disabled as soon as a send starts.
        for (int click = 0; click < c.clicks; ++click)
            tweetButton()->click();
        EXPECT_FALSE(tweetButton()->isEnabled());

        const QString newer = QStringLiteral("a newer draft");
        // Cancelling mid-send must give an enabled Tweet button in the new draft, and the late
        // answer must not replace the newer text.
        if (c.cancelForANewDraft) {
            sheet()->reject();
            ASSERT_TRUE(openDraft());
            EXPECT_TRUE(tweetButton()->isEnabled());
            sheet()->setTweetText(newer);
        }
        // After the first alert the loop keeps running 300 ms more, so a second alert would have
        // time to appear before the count is checked.
        ASSERT_TRUE(spinUntil([&] { return !alerts().isEmpty(); }));
        spinUntil([] { return false; }, 300); // nothing more comes
        ASSERT_EQ(alerts().size(), 1);
        QMessageBox *alert = alerts().constFirst();
        EXPECT_EQ(alert->text(), c.posted ? QStringLiteral("Tweet sent")
                                          : QStringLiteral("Not tweeted"));
        // A post adds the captured words exactly once; a failure leaves the statuses as they were.
        EXPECT_EQ(service.statuses(), c.posted ? before + QStringList { words } : before);
        if (c.cancelForANewDraft) {
            EXPECT_TRUE(sheet()->isVisible());
            EXPECT_EQ(sheet()->tweetText(), newer);
            EXPECT_TRUE(tweetButton()->isEnabled());
            // A failure's alert carries the old words as detailed text beside the newer draft; a
            // success leaves it empty.
            EXPECT_EQ(alert->detailedText(), c.posted ? QString() : words);
            sheet()->reject();
        } else {
            EXPECT_FALSE(sheet()->isVisible());
        }
        // Deleting the alert and clearing injected failures gives the next case a clean window and
        // service.
        delete alert;
        service.clearFailures();
    }
}

} // namespace
} // namespace tavik::test
