// The sign-in, the stored-data check, the account change and the relaunch.
#include "app/core/StoredDataCheck.h"
#include "app/window/AuthSheetAdapter.h"
#include "app/window/MainWindowController.h"
#include "app/window/WindowLogLevel.h"
#include "data/archives/AccountFolder.h"
#include "data/reader/ApplicationDelegatePort.h"
#include "data/reader/GoogleConnector.h"
#include "data/reader/PasswordPromptPort.h"
#include "data/store/SQLiteWrapper.h"
#include "platform/MainThread.h"
#include "platform/Paths.h"
#include "platform/ThreadRegistry.h"
#include "platform/UserDefaults.h"
#include "support/logging/DDLog.h"
#include "support/logging/Redact.h"
#include "support/oauth2/GTMOAuth2Authentication.h"
#include "support/oauth2ui/GTMOAuth2WindowController.h"
#include "sync/SyncEngine.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>
#include <signal.h>
#include <unistd.h>

namespace tavik {

namespace {
// The reference binds to the window's shared log level, so a change made through
// WindowLogLevel::level() applies here at once, with no copy.
std::atomic<int> &ddLogLevel = WindowLogLevel::level();
} // namespace

// Gives the connector its view of the controller. A QPointer is held, so once the controller is
// destroyed, window() returns null and reloadDB() does nothing.
class MainWindowController::ApplicationDelegate : public ApplicationDelegatePort
{
public:
    explicit ApplicationDelegate(MainWindowController *controller)
        : m_controller(controller)
    { }
    QObject *window() override { return m_controller ? m_controller->theWindow() : nullptr; }
    void reloadDB() override
    {
        // The pointer is copied into the posted task and checked again when the task runs, because
        // the controller may be destroyed between the post and the run on the main thread.
        QPointer<MainWindowController> controller = m_controller;
        MainThread::post([controller] {
            if (controller)
                controller->reloadDB();
        });
    }

private:
    QPointer<MainWindowController> m_controller;
};

// The older password sign-in's dialogs: nothing opens them any more, so
// each answers as a cancelled dialog would.
class MainWindowController::PasswordPrompts : public PasswordPromptPort
{
public:
    QString showAskForGoogleIDOnMain() override { return {}; }
    PasswordAnswer showAskForGooglePWOnMain(const QString &, const QString &) override
    {
        return {};
    }
    void showAskForGoogleErrorOnMain(const QString &) override { }
};

void MainWindowController::installClientPorts()
{
    m_connector->setApplicationDelegate(std::make_shared<ApplicationDelegate>(this));
    if (!m_options.authSheet)
        m_options.authSheet = std::make_shared<AuthSheetAdapter>(
            [this] { MainThread::post(this, [this] { tellSignInNotRemembered(); }); });
    m_connector->setAuthSheetPort(m_options.authSheet);
    m_connector->setPasswordPromptPort(std::make_shared<PasswordPrompts>());
}

QObject *MainWindowController::window()
{
    return m_w.theWindow;
}

// Opens the sign-in sheet over the window. The callback holds only a QPointer, so an answer that
// arrives after the controller is gone is dropped.
void MainWindowController::firstAuthForPopulateOutlineContents()
{
    QPointer<MainWindowController> self(this);
    m_options.authSheet->beginSheet(
        GoogleConnector::authSheetRequest(m_w.theWindow),
        [self](std::shared_ptr<GTMOAuth2Authentication> auth, const Error &error) {
            if (self)
                self->windowControllerFinishedWithAuth(std::move(auth), error);
        });
}

void MainWindowController::windowControllerFinishedWithAuth(
    std::shared_ptr<GTMOAuth2Authentication> auth, const Error &error)
{
    // A null authentication counts as a failure even without an error. The connector's
    // authentication is then cleared and the retry-or-quit alert is shown, so populating never
    // starts without credentials.
    if (!error.isNull() || !auth) {
        DDLogWarn(QStringLiteral("Authentication error: %1").arg(error.description()));
        const QByteArray data = error.userInfo().value(QStringLiteral("data")).toByteArray();
        // Any response body sent with the error is logged only after redactForLog has passed over
        // it.
        if (!data.isEmpty())
            DDLogWarn(redactForLog(data));
        m_connector->setAuthentication(nullptr);
        showNotVerified();
        return;
    }
    // The description names the account and the provider, never a token.
    DDLogInfo(QStringLiteral("authorized: %1").arg(auth->description()));
    // A success clears the connector's cancelled mark before the new authentication is set and the
    // outline is filled.
    m_connector->resetCancelledAuth();
    m_connector->setAuthentication(auth);
    DDLogInfo(QStringLiteral("eMail: %1").arg(auth->userEmail()));
    populateOutlineContents();
}

void MainWindowController::populateOutlineContents()
{
    // The store's path is fixed when it first opens: had anything opened it
    // before the account was known, the first sync would fill the shared
    // folder's database and the next start would not find it.
    const QString accountFolder = AccountFolder::path();
    // The store is reloaded only when the account folder is known and differs from the directory
    // of the open database. For example, with the database at support/Tavik.db and the folder at
    // support/acct, the directory support differs from support/acct, so it reloads. A null folder
    // leaves the store as it is.
    if (!accountFolder.isNull()
        && QFileInfo(SQLiteWrapper::sharedManager().databasePath()).absolutePath()
            != QFileInfo(accountFolder).absoluteFilePath())
        SQLiteWrapper::sharedManager().reloadDB();
    m_engine->populateOutlineContentsWhenSignedIn();
}

void MainWindowController::showNotVerified()
{
    // While m_notVerifiedAlert still points at an alert, a second failure opens no second one.
    if (m_notVerifiedAlert)
        return;
    auto *alert = new QMessageBox(QMessageBox::Warning,
                                  QApplication::translate("MainWindow", "Not verified"),
                                  QApplication::translate("MainWindow", "Not verified"),
                                  QMessageBox::NoButton, m_w.theWindow);
    alert->setObjectName(QStringLiteral("notVerifiedAlert"));
    alert->setInformativeText(QApplication::translate(
        "MainWindow",
        "Access to your Google Reader Account could not be granted!\nTavik will not work "
        "correctly without access to your Google Reader Account.\nDo you want to retry?"));
    QPushButton *retry
        = alert->addButton(QApplication::translate("MainWindow", "Retry"), QMessageBox::AcceptRole);
    retry->setObjectName(QStringLiteral("retryButton"));
    QPushButton *quit
        = alert->addButton(QApplication::translate("MainWindow", "Quit"), QMessageBox::RejectRole);
    quit->setObjectName(QStringLiteral("quitButton"));
    alert->setDefaultButton(retry);
    // The alert is window-modal and is shown with open(), not exec(), so this method returns at
    // once. The answer arrives through buttonClicked, and WA_DeleteOnClose frees the box once it
    // closes.
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    connect(alert, &QMessageBox::buttonClicked, this, [this, retry](QAbstractButton *button) {
        // Retry clears the cancelled mark so that the next sheet is not refused, and posts a new
        // sign-in. Any other button posts the request to terminate.
        if (button == retry) {
            m_connector->resetCancelledAuth();
            MainThread::post(this, [this] { firstAuthForPopulateOutlineContents(); });
        } else {
            MainThread::post(this, [this] { applicationShouldTerminate(); });
        }
    });
    m_notVerifiedAlert = alert;
    alert->open();
}

void MainWindowController::tellSignInNotRemembered()
{
    // The flag is never reset here, so the notice appears at most once for each run, however often
    // the keyring fails. The signal is emitted after the notice is shown.
    if (m_signInNoticeShown)
        return;
    m_signInNoticeShown = true;
    auto *notice = new QMessageBox(
        QMessageBox::Information, QApplication::translate("MainWindow", "Sign-in not remembered"),
        QApplication::translate("MainWindow", "Your sign-in could not be stored in the keyring."),
        QMessageBox::Ok, m_w.theWindow);
    notice->setObjectName(QStringLiteral("signInNotRememberedNotice"));
    notice->setInformativeText(QApplication::translate(
        "MainWindow",
        "No secret service (such as GNOME Keyring or KWallet) is available. Tavik stays signed "
        "in until it quits and will ask you to sign in again at the next start."));
    notice->setWindowModality(Qt::NonModal);
    notice->setAttribute(Qt::WA_DeleteOnClose);
    notice->show();
    emit signInNotRemembered();
}

// Returns true when the archives are complete, or when a stored authorisation is found without a
// sheet. Otherwise it asks the connector for a sign-in with this controller as delegate and
// returns false, and the result arrives later.
bool MainWindowController::checkIfWeHaveStoredData()
{
    if (StoredDataCheck::archivesComplete())
        return true;
    const bool authorised = m_connector->getAuthWithoutSheet();
    if (!authorised)
        m_connector->getAuthForDelegate(this);
    return authorised;
}

void MainWindowController::newOAuthWindowControllerFinishedWithAuth(
    std::shared_ptr<GTMOAuth2Authentication> auth, const Error &error)
{
    // The denial dialog runs modally with exec(). Retry asks the connector for a new OAuth sign-in
    // again; any other way of closing the dialog terminates the application.
    if (!error.isNull()) {
        QMessageBox alert(QMessageBox::Information,
                          QApplication::translate("MainWindow", "Access denied"),
                          QApplication::translate("MainWindow", "Access denied"),
                          QMessageBox::NoButton, m_w.theWindow);
        alert.setInformativeText(
            QApplication::translate(
                "MainWindow",
                "Access to your Google Reader account has been denied or cancelled\n(Code %1, "
                "%2)\n\nPlease grant Tavik access to your account.\n\nRetry?")
                .arg(error.code())
                .arg(error.description()));
        QPushButton *retry = alert.addButton(QApplication::translate("MainWindow", "Retry"),
                                             QMessageBox::AcceptRole);
        alert.addButton(QApplication::translate("MainWindow", "Quit Tavik"),
                        QMessageBox::RejectRole);
        alert.exec();
        if (alert.clickedButton() == retry)
            m_connector->getAuthForNewOAuth(this);
        else
            applicationShouldTerminate();
        return;
    }
    // No error but no authentication either: nothing is stored and nothing is moved.
    if (!auth)
        return;
    m_connector->setAuthentication(auth);
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    const QString email = auth->userEmail().toLower();
    const QString old = defaults.stringForKey(QStringLiteral("accountID")).toLower();
    // Both addresses are compared in lower case, and a difference is only logged. The new address
    // still replaces the stored googleID and its hash.
    if (!old.isEmpty() && !email.isEmpty() && old != email)
        DDLogInfo(QStringLiteral("accounts different: old: %1  - new %2").arg(old, email));
    defaults.setString(QStringLiteral("googleID"), email);
    defaults.setString(QStringLiteral("googleIDHash"),
                       GoogleConnector::generateHashForString(email));
    const QString support = Paths::applicationSupport();
    const QString folder = AccountFolder::createdPath();
    if (!folder.isNull()) {
        DDLogInfo(QStringLiteral("moving %1 to %2").arg(support, folder));
        // Moves the five database files from the application-support folder into the account
        // folder. The results of QFile::rename are not checked, and QFile::rename does not replace
        // a file that already exists at the target.
        for (const char *name : { "Tavik.db", "allSubscriptions.db", "allTags.db",
                                  "subscriptionsOrder.db", "unreadCounts.db" })
            QFile::rename(support + QLatin1Char('/') + QLatin1String(name),
                          folder + QLatin1Char('/') + QLatin1String(name));
    }
    // Once accountID is removed, hasNonOAuthAccount returns false from then on, so the change of
    // login method runs only once.
    defaults.removeObject(QStringLiteral("accountID"));
    defaults.synchronize();
}

// Returns false in every case. When an old accountID is stored, it explains the new sign-in, names
// that account so that the user reuses its cached data, and starts an OAuth sign-in with this
// controller as delegate.
bool MainWindowController::hasNonOAuthAccount()
{
    const QString account
        = UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("accountID"));
    if (account.isEmpty())
        return false;
    QMessageBox::information(
        m_w.theWindow, QApplication::translate("MainWindow", "Login method has changed"),
        QApplication::translate(
            "MainWindow",
            "Authentification to Google Reader has been changed to 'OAuth' for security "
            "reasons.\n\nYour username and password will no longer be stored within Tavik. You "
            "just grant access to your account and a token will be stored for "
            "legitimation.\n\nPlease grant Tavik access to your Google Reader account in the "
            "next step.\n\nYour previously saved username (and password) will be removed "
            "afterwards.\n\nIMPORTANT: Make sure you're using the same account (%1) to reuse "
            "your locally cached information!\n\nPlease make sure you're online and click 'OK' "
            "if you're ready.")
            .arg(account));
    m_connector->getAuthForNewOAuth(this);
    return false;
}

void MainWindowController::revokeAccessToken()
{
    // The token is revoked only when the connector holds an authentication. The connector's
    // previous authorisation and the stored "OAuth2: Tavik" entry are removed either way.
    if (const auto auth = m_connector->getAuthentication())
        GTMOAuth2WindowController::revokeTokenForGoogleAuthentication(auth);
    m_connector->revokeAuthFromPrev();
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    defaults.removeObject(QStringLiteral("OAuth2: Tavik"));
    defaults.synchronize();
    // The answer is not needed: the request marks an expired authorisation.
    std::shared_ptr<GoogleConnector> connector = m_connector;
    ThreadRegistry::instance().startWorker(QStringLiteral("revokeCheck"), [connector] {
        connector->isConnected();
        NotificationCenter::defaultCenter().postNotification(QStringLiteral("fireunreadtimer"));
    });
}

void MainWindowController::showUpdatingDB()
{
    // The panel is built once and reused. A range of 0 to 0 makes the progress bar run without a
    // fixed end.
    if (!m_updatingDBPanel) {
        auto *panel = new QDialog(m_w.theWindow);
        panel->setObjectName(QStringLiteral("updatingDBPanel"));
        panel->setWindowTitle(QApplication::translate("MainWindow", "Updating database"));
        auto *layout = new QVBoxLayout(panel);
        layout->addWidget(new QLabel(
            QApplication::translate("MainWindow", "Updating the local database..."), panel));
        auto *progress = new QProgressBar(panel);
        progress->setRange(0, 0);
        layout->addWidget(progress);
        m_updatingDBPanel = panel;
    }
    m_updatingDBPanel->show();
    m_updatingDBPanel->raise();
    // The upgrade runs inside the preparation that announced it, which other
    // threads wait for in sharedManager(): the panel goes once that wait ends.
    QPointer<QWidget> panel = m_updatingDBPanel;
    ThreadRegistry::instance().startWorker(QStringLiteral("updatingDBWait"), [panel] {
        SQLiteWrapper::sharedManager();
        // The hide is posted to the main thread and guarded by a QPointer, because the worker may
        // finish after the panel has been deleted.
        MainThread::post([panel] {
            if (panel)
                panel->hide();
        });
    });
}

void MainWindowController::reloadDB()
{
    // The new process waits for this one to end before it reads the
    // defaults, so that the two never write the defaults file at once.
    qputenv("relaunchFromPid", QByteArray::number(qint64(QCoreApplication::applicationPid())));
    m_options.launchDetached(QCoreApplication::applicationFilePath());
    applicationShouldTerminate();
}

// Returns false when relaunchFromPid is missing or not a number, is 0 or 1, or is this process's
// own id; with kill, 0 or a negative id would address process groups. Otherwise it polls kill(pid,
// 0) every 50 ms until the old process is gone or timeoutMs passes, so 1000 ms allows at most 20
// sleeps. It returns true even on timeout.
bool MainWindowController::waitForRelaunchingProcess(int timeoutMs)
{
    bool ok = false;
    const qint64 pid = qEnvironmentVariable("relaunchFromPid").toLongLong(&ok);
    if (!ok || pid <= 1 || pid == QCoreApplication::applicationPid())
        return false;
    for (int waited = 0; waited < timeoutMs && ::kill(pid_t(pid), 0) == 0; waited += 50)
        QThread::msleep(50);
    return true;
}

} // namespace tavik
