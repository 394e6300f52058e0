// New folders and subscribing: the sheets and their flows.
#include "app/sidebar/SidebarView.h"
#include "app/sidebar/SubscriptionManager.h"
#include "data/parsers/PostsParser.h"
#include "data/reader/GetPosts.h"
#include "data/reader/GoogleConnector.h"
#include "data/store/SQLiteWrapper.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "reading/ui/PlainText.h"
#include "sync/Sidebar.h"
#include "sync/SyncEngine.h"
#include "sync/UnsubscribedFeeds.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavik {

namespace {

// The combo box's first entry; addRSSFeedWindowSaveClicked compares the chosen text with it to
// send an empty folder id instead of a label.
const QString NoFolder = QStringLiteral("---");

// A window-modal sheet with Save and Cancel; Save needs a non-blank line.
QDialog *makeSheet(QWidget *parent, const QString &objectName, QLineEdit *line,
                   QDialogButtonBox **buttons)
{
    // The sheet is parented to the window but deletes itself on close, so callers keep it only
    // through a QPointer such as m_sheet, which clears itself once the sheet is gone.
    auto *sheet = new QDialog(parent);
    sheet->setObjectName(objectName);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    *buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, sheet);
    QPushButton *save = (*buttons)->button(QDialogButtonBox::Save);
    // Save starts off and follows the trimmed text: a line of only spaces keeps it disabled, while
    // " News " enables it.
    save->setEnabled(false);
    QObject::connect(line, &QLineEdit::textChanged, save,
                     [save](const QString &text) { save->setEnabled(!text.trimmed().isEmpty()); });
    // Save and Cancel end the dialog; callers react to QDialog::accepted and read the line
    // themselves.
    QObject::connect(*buttons, &QDialogButtonBox::accepted, sheet, &QDialog::accept);
    QObject::connect(*buttons, &QDialogButtonBox::rejected, sheet, &QDialog::reject);
    return sheet;
}

} // namespace

// --- New folder ------------------------------------------------------------------------------

void SubscriptionManager::addFolderMenuClicked()
{
    // Without a node there is no feed to label, so no sheet opens.
    const SidebarNodePtr node = clickedOrSelectedNode();
    if (!node)
        return;
    // Save reads this member, not the local node, so addFolderPanelSavedClicked labels whatever
    // node the member holds when Save is pressed.
    m_selectedSidebarnode = node;
    auto *text = new QLineEdit;
    text->setObjectName(QStringLiteral("addFolderText"));
    QDialogButtonBox *buttons = nullptr;
    QDialog *sheet = makeSheet(m_parts.window, QStringLiteral("addFolderPanel"), text, &buttons);
    auto *layout = new QFormLayout(sheet);
    layout->addRow(tr("Folder name:"), text);
    layout->addRow(buttons);
    connect(sheet, &QDialog::accepted, this,
            [this, text] { addFolderPanelSavedClicked(text->text()); });
    // Tracks the open sheet for openSheet; report replaces it with its alert later.
    m_sheet = sheet;
    // open() returns at once; the typed name arrives only through the accepted handler above.
    sheet->open();
}

void SubscriptionManager::addFolderPanelSavedClicked(const QString &name)
{
    // A null node, or a name that newFolderLabel turns into an empty label, starts no flow and
    // gives no message.
    const SidebarNodePtr feed = m_selectedSidebarnode;
    const QString label = SubscriptionRules::newFolderLabel(name);
    if (!feed || label.isEmpty())
        return;
    // The worker gets its own shared_ptr to the connector and copies of the label and stream id,
    // so it touches no member of this object.
    auto connector = m_parts.connector;
    const QString streamId = feed->nodeKey();
    m_flows.start(QStringLiteral("addFolder"), [connector, label, streamId] {
        // The folder comes into being by labelling the feed; the next refresh
        // brings it into the sidebar.
        if (connector->setLabel(label, streamId))
            NotificationCenter::defaultCenter().postNotification(QStringLiteral("fireunreadtimer"));
    });
}

// --- Subscribing -----------------------------------------------------------------------------

void SubscriptionManager::addButtonClicked()
{
    // The address line drives Save's enabled state through makeSheet.
    auto *url = new QLineEdit;
    url->setObjectName(QStringLiteral("addRSSFeedURL"));
    QDialogButtonBox *buttons = nullptr;
    QDialog *sheet = makeSheet(m_parts.window, QStringLiteral("addRSSFeedWindow"), url, &buttons);
    // The folder row stays hidden until this button is checked, so an untouched sheet subscribes
    // without a folder.
    auto *expand = new QToolButton(sheet);
    expand->setObjectName(QStringLiteral("addRSSFeedExpandButton"));
    expand->setCheckable(true);
    expand->setChecked(false);
    expand->setArrowType(Qt::RightArrow);
    auto *title = new QLabel(tr("Folder:"), sheet);
    title->setObjectName(QStringLiteral("addRSSFeedTitle"));
    auto *list = new QComboBox(sheet);
    list->setObjectName(QStringLiteral("addRSSFeedList"));
    // NoFolder leads the list and is its default; the folder names of all labels follow it.
    list->addItem(NoFolder);
    list->addItems(SubscriptionRules::folderNames(m_state.allLabels()));
    title->hide();
    list->hide();
    // Toggling swaps the arrow, shows or hides the label and list, and resizes the sheet to fit.
    connect(expand, &QToolButton::toggled, sheet, [expand, title, list, sheet](bool open) {
        expand->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        title->setVisible(open);
        list->setVisible(open);
        sheet->adjustSize();
    });
    auto *layout = new QVBoxLayout(sheet);
    auto *form = new QFormLayout;
    form->addRow(tr("Feed address:"), url);
    layout->addLayout(form);
    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(expand);
    folderRow->addWidget(title);
    folderRow->addWidget(list, 1);
    layout->addLayout(folderRow);
    layout->addWidget(buttons);
    // The list's current text is sent even when the row is collapsed again, so a folder picked and
    // then hidden still applies.
    connect(sheet, &QDialog::accepted, this,
            [this, url, list] { addRSSFeedWindowSaveClicked(url->text(), list->currentText()); });
    m_sheet = sheet;
    sheet->open();
}

void SubscriptionManager::addRSSFeedWindowSaveClicked(const QString &address,
                                                      const QString &folderName)
{
    // With two folders of the same name, the first label found by firstLabelNamed is used.
    const QString folderId = folderName == NoFolder
        ? QString()
        : SubscriptionRules::firstLabelNamed(m_state.allLabels(), folderName);
    // fromOutside is false, so report never fires the unread timer before its alert for this path.
    subscribeThread(address.trimmed(), folderId, false);
}

void SubscriptionManager::addFeedToGoogle(const QString &url, std::function<void()> finished)
{
    // Known feeds are matched by their id, which is the address with "feed/" in front.
    const QString streamId = QStringLiteral("feed/") + url;
    // The request comes from outside the window, so the window is shown, raised and activated
    // first.
    if (m_parts.window) {
        m_parts.window->show();
        m_parts.window->raise();
        m_parts.window->activateWindow();
    }
    SubscriptionObjectPtr existing;
    // Every subscription is checked; the last one with a matching id is kept.
    for (const SubscriptionObjectPtr &subscription : m_state.allSubscriptions()) {
        if (subscription->idname() == streamId)
            existing = subscription;
    }
    // For an unknown feed, `finished` moves into the subscribe flow and runs only when that flow
    // ends.
    if (!existing) {
        subscribeThread(url, QString(), true, std::move(finished));
        return;
    }
    // An already subscribed feed needs no service call: `finished` runs now, and its row is shown
    // instead.
    if (finished)
        finished();
    Sidebar &sidebar = *m_parts.sidebar;
    // If the row cannot be selected yet, the node keyed "2" is expanded; if that is not enough,
    // the feed's first folder is expanded.
    if (!sidebar.canSelectItem(streamId))
        sidebar.expandItem(QStringLiteral("2"));
    if (!sidebar.canSelectItem(streamId) && !existing->cats().isEmpty())
        sidebar.expandItem(existing->cats().constFirst());
    // The row is selected, then the view scrolls to its current index so the row is visible.
    sidebar.selectItem(streamId);
    if (m_parts.view)
        m_parts.view->scrollTo(m_parts.view->currentIndex());
}

void SubscriptionManager::subscribeThread(const QString &address, const QString &folderId,
                                          bool fromOutside, std::function<void()> finished)
{
    auto connector = m_parts.connector;
    // The flow's main-thread steps check this pointer, so they do nothing to a manager deleted
    // while the worker ran.
    QPointer<SubscriptionManager> self(this);
    // Wraps `finished` so every ending can call it without testing for an empty function; each
    // path below calls it once.
    const auto ended = [finished = std::move(finished)] {
        if (finished)
            finished();
    };
    m_flows.start(
        QStringLiteral("subscribe"), [connector, self, address, folderId, fromOutside, ended] {
            const GoogleConnector::QuickAdd added = connector->subscribeToFeedEnding(address);
            const QString streamId = added.streamId;
            // Any ending but Done is reported on the main thread, and the flow stops before
            // labelling or loading anything.
            if (added.ending != GoogleConnector::Ending::Done) {
                // A quick-add whose answer never came may have subscribed all the
                // same: the next subscription list brings the feed then.
                MainThread::runSync([self, ended, ending = added.ending] {
                    if (self)
                        self->report(ending, false);
                    ended();
                });
                return;
            }
            // Before any of its items is loaded: they stay now.
            UnsubscribedFeeds::subscribedAgain({ streamId });
            // The folder label is applied only after a successful subscribe; its result is not
            // checked.
            if (!folderId.isEmpty())
                connector->setLabel(folderId, streamId);
            // The title comes from the first parsed article's feed name; if no article is parsed,
            // the title stays empty.
            GetPosts posts;
            posts.setGoogcon(connector.get());
            PostsParser parser;
            const QList<ArticlePtr> articles
                = parser.parseXML(posts.getPosts(streamId, QStringLiteral("1"), QString(), true));
            const QString title = articles.isEmpty() ? QString() : articles.constFirst()->feed();
            // `ended` runs first, so the caller's callback fires even if the manager has been
            // deleted.
            MainThread::runSync([self, streamId, folderId, title, fromOutside, ended] {
                ended();
                if (!self)
                    return;
                // Without a first item the next refresh brings the feed.
                if (!title.isEmpty())
                    self->addSubscribedFeed(streamId, folderId, title);
                // Done is reported even when the title is empty and no row was added.
                self->report(GoogleConnector::Ending::Done, fromOutside);
            });
        });
}

void SubscriptionManager::addSubscribedFeed(const QString &streamId, const QString &folderId,
                                            const QString &title)
{
    // A feed can get more than one row: one under node "2" when sidebaritems2 is set, and one
    // under its folder or, without a folder, under node "3" when showfeedsbelowfeedsection is set.
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    if (defaults.boolForKey(QStringLiteral("sidebaritems2")))
        addNewFeedOnMain(QStringLiteral("2"), streamId, title);
    if (!folderId.isEmpty())
        addNewFeedOnMain(folderId, streamId, title);
    else if (defaults.boolForKey(QStringLiteral("showfeedsbelowfeedsection")))
        addNewFeedOnMain(QStringLiteral("3"), streamId, title);
    // The new subscription carries only its id and title.
    auto subscription = std::make_shared<SubscriptionObject>();
    subscription->setIdname(streamId);
    subscription->setTitle(title);
    m_state.editAllSubscriptions([&subscription, &streamId](QList<SubscriptionObjectPtr> &list) {
        // A refresh may have applied a list that names the feed already.
        for (const SubscriptionObjectPtr &known : std::as_const(list)) {
            if (known->idname() == streamId)
                return;
        }
        list.append(subscription);
    });
    // The feed's items are loaded in a separate flow, after the lists already name the feed.
    addNewFeedToDBThread(streamId);
    SyncEngine *e = m_parts.engine;
    // The favicon update is queued on the main thread and skipped if the manager is gone by then.
    MainThread::post([self = QPointer<SubscriptionManager>(this), e, streamId] {
        if (self)
            e->updateFaviconForEntry(streamId);
    });
}

// An empty stream id starts no load.
void SubscriptionManager::addNewFeedToDBThread(const QString &streamId)
{
    if (streamId.isEmpty())
        return;
    SyncEngine *engine = m_parts.engine;
    SyncState *state = &m_state;
    Sidebar *sidebar = m_parts.sidebar;
    QPointer<SubscriptionManager> self(this);
    // The unread count is taken before and after the load; only the difference joins the reading
    // list. For example, 3 before and 10 after sets the badge to 10 and adds 7; if no unread items
    // remain after the load, nothing is posted.
    m_flows.start(QStringLiteral("addNewFeedToDB"), [engine, state, sidebar, self, streamId] {
        // What this load stores joins the reading list; a refresh may have
        // stored (and counted) some of the feed's items already.
        const qint64 before = storedUnread(streamId);
        engine->loadSubscribedFeed(streamId);
        state->setCachingState(QString());
        const qint64 unread = storedUnread(streamId);
        if (unread > 0)
            MainThread::runSync([self, engine, sidebar, streamId, unread, before] {
                if (!self)
                    return;
                sidebar->setBadgeFromMain(streamId, unread);
                engine->context().readingListChangedOnMain(unread - before);
            });
    });
}

// A notifier that reports delivery replaces the alert completely; otherwise a window-modal alert
// is shown over the window.
void SubscriptionManager::report(ReaderWriteTable::Ending ending, bool fireUnreadBeforeAlert)
{
    using Ending = ReaderWriteTable::Ending;
    // Only Done counts as subscribed; Refused and Unanswered share the failure name and the
    // warning icon.
    const bool subscribed = ending == Ending::Done;
    QString title;
    QString text;
    switch (ending) {
    case Ending::Done:
        title = tr("Subscribed to feed");
        text = tr("This feed has been added to your subscriptions.");
        break;
    case Ending::NoSingleFeed:
        title = tr("No feed found");
        text = tr("No feed could be found");
        break;
    case Ending::Refused:
        title = tr("Not subscribed");
        text = tr("The reader service could not subscribe to the feed. Try again later.");
        break;
    case Ending::Unanswered:
        // Not "no feed": the service may have found one and subscribed.
        title = tr("Subscription not confirmed");
        text = tr("The reader service could not be reached or did not answer. If it subscribed "
                  "to the feed all the same, the feed appears with the next refresh.");
        break;
    }
    const QString name
        = subscribed ? QStringLiteral("Action succeeded") : QStringLiteral("Action failed");
    // When the notifier delivers the message, the unread timer below does not fire either.
    if (m_notifier && m_notifier(title, text, name))
        return;
    // The timer fires before the alert opens, and only for a successful subscribe requested from
    // outside.
    if (subscribed && fireUnreadBeforeAlert)
        NotificationCenter::defaultCenter().postNotification(QStringLiteral("fireunreadtimer"));
    // A window-modal box need not show its window title: the title is its
    // text, the explanation goes below.
    auto *alert = new QMessageBox(subscribed ? QMessageBox::Information : QMessageBox::Warning,
                                  title, title, QMessageBox::Ok, m_parts.window);
    alert->setInformativeText(text);
    // NoSingleFeed gets its own object name; Refused and Unanswered both use notSubscribedAlert.
    QString objectName = QStringLiteral("notSubscribedAlert");
    if (subscribed)
        objectName = QStringLiteral("subscribedAlert");
    else if (ending == Ending::NoSingleFeed)
        objectName = QStringLiteral("noFeedAlert");
    alert->setObjectName(objectName);
    PlainText::apply(alert);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    // The alert becomes the tracked sheet and replaces any earlier one.
    m_sheet = alert;
    alert->open();
}

} // namespace tavik
