/*
 * Adds a Help menu with a keyboard-shortcuts item and a home-page item, and serves both. The
 * shortcuts page is loaded from the bundled help resource into a single QTextBrowser, made on
 * first use, deleted on close and made again on the next request. The home page goes to the
 * caller's browser opener. The resource is registered even without a menu bar, so shortcutsHelp
 * can still load its page.
 */
#include "app/window/HelpCommands.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTextBrowser>

// A static library's resources are registered only when something asks.
static void initHelpPages()
{
    Q_INIT_RESOURCE(help);
}

namespace tavik {

HelpCommands::HelpCommands(QMenuBar *menuBar,
                           std::function<void(const QUrl &)> openURLInDefaultBrowser,
                           QObject *parent)
    : QObject(parent)
    , m_openURLInDefaultBrowser(std::move(openURLInDefaultBrowser))
{
    initHelpPages();
    // Without a menu bar the commands still work, but no items exist and homePageItem stays null.
    if (!menuBar)
        return;
    QMenu *help = menuBar->addMenu(tr("&Help"));
    QAction *shortcuts = help->addAction(tr("Keyboard Shortcuts"));
    shortcuts->setObjectName(QStringLiteral("shortcutsHelp:"));
    connect(shortcuts, &QAction::triggered, this, &HelpCommands::shortcutsHelp);
    m_homePageItem = help->addAction(tr("Tavik Home Page"));
    m_homePageItem->setObjectName(QStringLiteral("showHomePage:"));
    // The item is hidden, not removed, when the build-time address is empty.
    m_homePageItem->setVisible(!homePage().isEmpty());
    connect(m_homePageItem, &QAction::triggered, this, &HelpCommands::showHomePage);
}

HelpCommands::~HelpCommands()
{
    // After a close, WA_DeleteOnClose has already deleted the window and the QPointer is null, so
    // deleting it here does nothing.
    delete m_helpWindow;
}

QUrl HelpCommands::homePage()
{
    return QUrl(QStringLiteral(TAVIK_HOME_PAGE));
}

void HelpCommands::showHomePage()
{
    const QUrl page = homePage();
    // Does nothing when the address is empty or no opener was given.
    if (!page.isEmpty() && m_openURLInDefaultBrowser)
        m_openURLInDefaultBrowser(page);
}

void HelpCommands::shortcutsHelp()
{
    // The window is reused while it lives, so repeated requests raise the same page instead of
    // opening more.
    if (!m_helpWindow) {
        m_helpWindow = new QTextBrowser;
        m_helpWindow->setObjectName(QStringLiteral("shortcutsHelpWindow"));
        m_helpWindow->setAttribute(Qt::WA_DeleteOnClose);
        m_helpWindow->setWindowTitle(tr("Keyboard Shortcuts"));
        // Our own page: no links leave the window.
        m_helpWindow->setOpenLinks(false);
        m_helpWindow->setSource(QUrl(QStringLiteral("qrc:/help/shortcuts.html")));
        m_helpWindow->resize(560, 420);
    }
    m_helpWindow->show();
    m_helpWindow->raise();
    m_helpWindow->activateWindow();
}

} // namespace tavik
