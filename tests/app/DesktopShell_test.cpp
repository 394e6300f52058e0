#include "app/core/RegisteredDefaults.h"
#include "app/desktop/DBusInterface.h"
#include "app/desktop/DesktopShell.h"
#include "app/desktop/InstanceClaim.h"
#include "app/desktop/UnreadDisplay.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "tests/app/PrivateBus.h"
#include "tests/common/Screenshot.h"
#include "tests/common/TestSupport.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <gtest/gtest.h>

namespace tavik {
namespace {

// What the window would be asked to do.
struct Recorded
{
    QStringList calls;
    // The subscriptions not yet ended, and whether a note sheet is open.
    QList<std::function<void()>> running;
    bool noteSheetOpen = false;

    DBusInterface::Handlers handlers()
    {
        DBusInterface::Handlers handlers;
        handlers.subscribe = [this](const QString &address, std::function<void()> finished) {
            calls << QStringLiteral("subscribe ") + address;
            running.append(std::move(finished));
        };
        handlers.newNote = [this](const QString &text) {
            calls << QStringLiteral("note ") + text;
            return !noteSheetOpen;
        };
        handlers.reload = [this] { calls << QStringLiteral("reload"); };
        handlers.markAllRead = [this] { calls << QStringLiteral("mark all read"); };
        handlers.show = [this] { calls << QStringLiteral("show"); };
        return handlers;
    }
};

using Forwarded = DBusInterface::Forwarded;

DBusInterface::Request subscribe(const QString &parameter)
{
    return { QStringLiteral("Subscribe"), parameter };
}

TEST(ScriptingInterface, oneInstanceHoldsTheNameAndRequestsWaitForTheSidebar)
{
    test::PrivateBus bus;
    TAVIK_REQUIRE_PRIVATE_BUS(bus);
    QDBusConnection first = bus.connect();
    QDBusConnection second = bus.connect();

    DBusInterface running(first);
    ASSERT_TRUE(running.claim());
    DBusInterface other(second);
    EXPECT_FALSE(other.claim());

    Recorded recorded;
    EXPECT_EQ(DBusInterface::forward(second, subscribe(QStringLiteral("feed://h/p"))),
              Forwarded::Taken);
    EXPECT_EQ(DBusInterface::forward(second, { QStringLiteral("Show"), {} }), Forwarded::Taken);
    EXPECT_TRUE(recorded.calls.isEmpty());

    // The window exists: it can be shown, the subscription still waits.
    running.setHandlers(recorded.handlers());
    EXPECT_EQ(recorded.calls, QStringList { QStringLiteral("show") });

    running.setReady();
    EXPECT_EQ(DBusInterface::forward(second, subscribe(QStringLiteral("http://elsewhere/"))),
              Forwarded::Taken);
    EXPECT_EQ(DBusInterface::forward(second, subscribe(QStringLiteral("feed:https://s/q"))),
              Forwarded::Taken);
    EXPECT_EQ(DBusInterface::forward(second, { QStringLiteral("NewNote"), QStringLiteral("hi") }),
              Forwarded::Taken);
    EXPECT_EQ(recorded.calls,
              (QStringList { QStringLiteral("show"), QStringLiteral("subscribe http://h/p"),
                             QStringLiteral("subscribe https://s/q"), QStringLiteral("note hi") }));
}

TEST(ScriptingInterface, withoutARunningInstanceNothingIsForwarded)
{
    test::PrivateBus bus;
    TAVIK_REQUIRE_PRIVATE_BUS(bus);
    EXPECT_EQ(DBusInterface::forward(bus.connect(), { QStringLiteral("Show"), {} }),
              Forwarded::NotAnswered);
    EXPECT_EQ(DBusInterface::forward(QDBusConnection(QStringLiteral("none")),
                                     { QStringLiteral("Show"), {} }),
              Forwarded::NotAnswered);
}

// The holders a starting process may meet on the bus: a waiting one has no
// sidebar yet.
enum class Holder { Nobody, Silent, Waiting, Running, Busy };

// Holds the name as `holder` says on a connection of its own: a silent
// holder owns the name but exports nothing, as a stopped or hung instance
// answers nothing.
struct NameHolder
{
    NameHolder(test::PrivateBus &bus, Holder holder)
        : connection(bus.connect())
        , running(connection)
    {
        if (holder == Holder::Silent)
            connection.registerService(DBusInterface::ServiceName);
        if (holder == Holder::Nobody || holder == Holder::Silent)
            return;
        running.claim();
        running.setHandlers(recorded.handlers());
        if (holder != Holder::Waiting)
            running.setReady();
        for (int i = 0; holder == Holder::Busy && i < DBusInterface::MaximumSubscriptions; ++i)
            running.enqueue(subscribe(QStringLiteral("feed://h/%1").arg(i)));
    }

    ~NameHolder() { connection.unregisterService(DBusInterface::ServiceName); }

    QDBusConnection connection;
    DBusInterface running;
    Recorded recorded;
};

TEST(ScriptingInterface, aSecondProgramHandsItsArgumentOverAndEnds)
{
    test::PrivateBus bus;
    TAVIK_REQUIRE_PRIVATE_BUS(bus);
    NameHolder holder(bus, Holder::Running);
    Recorded &recorded = holder.recorded;

    const struct
    {
        QStringList arguments;
        QString call;
    } cases[] = {
        { { QStringLiteral("feed://h/p") }, QStringLiteral("subscribe http://h/p") },
        { {}, QStringLiteral("show") },
        { { QStringLiteral("--reload") }, QStringLiteral("reload") },
        { { QStringLiteral("--mark-all-read") }, QStringLiteral("mark all read") },
    };
    for (const auto &c : cases) {
        recorded.calls.clear();
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(TAVIK_EXECUTABLE), c.arguments);
        ASSERT_TRUE(program.waitForStarted());
        ASSERT_TRUE(test::spinUntil([&] { return program.state() == QProcess::NotRunning; }));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        EXPECT_EQ(recorded.calls, QStringList { c.call })
            << c.arguments.join(QLatin1Char(' ')).toStdString();
    }
}

// A note of exactly `bytes` bytes of UTF-8 and fewer UTF-16 units, so that
// only its encoded length can refuse one more.
QString noteOfBytes(qsizetype bytes)
{
    return QString(bytes / 2, QChar(0xe9)) + QString(bytes % 2, QLatin1Char('a'));
}

TEST(ScriptingInterface, requestsBeyondTheLimitsAreRefusedAsBusy)
{
    test::PrivateBus bus;
    TAVIK_REQUIRE_PRIVATE_BUS(bus);
    NameHolder holder(bus, Holder::Waiting);
    DBusInterface &running = holder.running;
    Recorded &recorded = holder.recorded;
    QDBusConnection other = bus.connect();
    const auto send = [&](const char *method, const QString &argument) {
        return DBusInterface::forward(other, { QLatin1String(method), argument });
    };
    const QString feed = QStringLiteral("feed://h/");

    // Waiting for the sidebar counts: four subscriptions and one note wait, no more.
    for (int i = 0; i < DBusInterface::MaximumSubscriptions; ++i)
        EXPECT_EQ(send("Subscribe", feed + QString::number(i)), Forwarded::Taken) << i;
    EXPECT_EQ(send("Subscribe", feed + QStringLiteral("5")), Forwarded::Refused);
    EXPECT_EQ(send("NewNote", QStringLiteral("first")), Forwarded::Taken);
    EXPECT_EQ(send("NewNote", QStringLiteral("second")), Forwarded::Refused);
    EXPECT_EQ(send("Reload", {}), Forwarded::Taken);
    running.setReady();
    EXPECT_EQ(recorded.calls,
              (QStringList { "subscribe http://h/0", "subscribe http://h/1", "subscribe http://h/2",
                             "subscribe http://h/3", "note first", "reload" }));

    // Running ones count until they end.
    EXPECT_EQ(send("Subscribe", feed + QStringLiteral("6")), Forwarded::Refused);
    ASSERT_EQ(recorded.running.size(), 4);
    recorded.running.takeFirst()();
    EXPECT_EQ(send("Subscribe", feed + QStringLiteral("7")), Forwarded::Taken);
    EXPECT_EQ(send("Subscribe", feed + QStringLiteral("8")), Forwarded::Refused);
    for (const auto &finished : std::exchange(recorded.running, {}))
        finished();

    // An open note sheet keeps its text: the request is refused.
    recorded.calls.clear();
    recorded.noteSheetOpen = true;
    EXPECT_EQ(send("NewNote", QStringLiteral("third")), Forwarded::Refused);
    recorded.noteSheetOpen = false;

    // Sizes are counted in bytes of UTF-8, at the interface and on the
    // first instance's own command line alike.
    const struct
    {
        const char *method;
        QString argument;
        bool taken;
    } cases[] = {
        { "Subscribe", feed.leftJustified(DBusInterface::MaximumAddressBytes, QLatin1Char('a')),
          true },
        { "Subscribe", feed.leftJustified(DBusInterface::MaximumAddressBytes + 1, QLatin1Char('a')),
          false },
        { "Subscribe", feed + QString(1024 * 1024, QLatin1Char('a')), false },
        { "NewNote", noteOfBytes(DBusInterface::MaximumNoteBytes), true },
        { "NewNote", noteOfBytes(DBusInterface::MaximumNoteBytes + 1), false },
    };
    for (const auto &c : cases) {
        const qsizetype calls = recorded.calls.size();
        EXPECT_EQ(send(c.method, c.argument), c.taken ? Forwarded::Taken : Forwarded::Refused)
            << c.method << ' ' << c.argument.toUtf8().size();
        EXPECT_EQ(running.enqueue({ QLatin1String(c.method), c.argument }), c.taken)
            << c.method << ' ' << c.argument.toUtf8().size();
        EXPECT_EQ(recorded.calls.size(), calls + (c.taken ? 2 : 0)) << c.method;
        for (const auto &finished : std::exchange(recorded.running, {}))
            finished();
    }
}

TEST(InstanceClaim, aStartingProcessRunsOnlyWhereNoOtherInstanceHoldsTheStore)
{
    test::PrivateBus bus;
    TAVIK_REQUIRE_PRIVATE_BUS(bus);
    using Outcome = InstanceClaim::Outcome;
    const struct
    {
        Holder holder;
        Outcome outcome;
    } cases[] = {
        { Holder::Nobody, Outcome::Run },
        { Holder::Silent, Outcome::NotAnswering },
        { Holder::Running, Outcome::HandedOver },
        { Holder::Busy, Outcome::Busy },
    };
    for (const auto &c : cases) {
        NameHolder holder(bus, c.holder);
        QDBusConnection starting = bus.connect();
        DBusInterface scripting(starting);
        EXPECT_EQ(InstanceClaim::claimOrHandOver(scripting, starting,
                                                 subscribe(QStringLiteral("feed://h/new"))),
                  c.outcome)
            << int(c.holder);
        EXPECT_EQ(InstanceClaim::failureText(c.outcome).isEmpty(),
                  c.outcome == Outcome::Run || c.outcome == Outcome::HandedOver);
    }
    // Without a session bus no other instance can be found: it starts as always.
    const QDBusConnection none(QStringLiteral("none"));
    DBusInterface alone(none);
    EXPECT_EQ(InstanceClaim::claimOrHandOver(alone, none, { QStringLiteral("Show"), {} }),
              Outcome::Run);
}

// The program itself against a first instance that does not answer or is
// busy: it says so and ends with a failure, never opening the store beside it.
class SecondProgram : public testing::Test
{
protected:
    void SetUp() override
    {
        if (m_bus.address().isEmpty())
            GTEST_SKIP() << "dbus-daemon could not be started: no private session bus";
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"),
                           QStringLiteral("--no-sandbox --disable-gpu"));
        // Whatever a started window asks for goes nowhere.
        for (const char *name :
             { "TAVIK_ENDPOINT_READER", "TAVIK_ENDPOINT_ATOM", "TAVIK_ENDPOINT_OAUTHACCOUNTS",
               "TAVIK_ENDPOINT_ACCOUNTLOGIN", "TAVIK_ENDPOINT_OAUTHAPI" })
            environment.insert(QLatin1String(name), QStringLiteral("http://127.0.0.1:9"));
        environment.remove(QStringLiteral("relaunchFromPid"));
        m_program.setProcessEnvironment(environment);
    }

    void TearDown() override
    {
        if (m_program.state() != QProcess::NotRunning) {
            m_program.kill();
            m_program.waitForFinished();
        }
    }

    void start(const QStringList &arguments)
    {
        m_program.start(QStringLiteral(TAVIK_EXECUTABLE), arguments);
        ASSERT_TRUE(m_program.waitForStarted());
    }

    bool ended()
    {
        return test::spinUntil([&] { return m_program.state() == QProcess::NotRunning; }, 60000);
    }

    test::PrivateBus m_bus;
    QProcess m_program;
};

TEST_F(SecondProgram, saysWhyItDoesNotStartBesideAFirstInstanceThatCannotTakeItsRequest)
{
    const struct
    {
        Holder holder;
        InstanceClaim::Outcome outcome;
    } cases[] = {
        { Holder::Silent, InstanceClaim::Outcome::NotAnswering },
        { Holder::Busy, InstanceClaim::Outcome::Busy },
    };
    for (const auto &c : cases) {
        NameHolder holder(m_bus, c.holder);
        ASSERT_NO_FATAL_FAILURE(start({ QStringLiteral("feed://h/new") }));
        ASSERT_TRUE(ended());
        EXPECT_EQ(m_program.exitStatus(), QProcess::NormalExit);
        EXPECT_NE(m_program.exitCode(), 0);
        const QString errors = QString::fromUtf8(m_program.readAllStandardError());
        EXPECT_TRUE(
            errors.contains(QStringLiteral("tavik: ") + InstanceClaim::failureText(c.outcome)))
            << errors.toStdString();
        // The busy instance was asked and kept its four.
        EXPECT_EQ(holder.recorded.calls.size(), c.holder == Holder::Busy ? 4 : 0);
    }
}

TEST_F(SecondProgram, aRelaunchedProgramWaitsForTheNameInsteadOfEnding)
{
    // The process it replaces has ended already.
    QProcess replaced;
    replaced.start(QStringLiteral("true"));
    ASSERT_TRUE(replaced.waitForStarted());
    const qint64 replacedPid = replaced.processId();
    ASSERT_TRUE(replaced.waitForFinished());
    QProcessEnvironment environment = m_program.processEnvironment();
    environment.insert(QStringLiteral("relaunchFromPid"), QString::number(replacedPid));
    m_program.setProcessEnvironment(environment);

    NameHolder holder(m_bus, Holder::Silent);
    ASSERT_NO_FATAL_FAILURE(start({}));
    QString errors;
    ASSERT_TRUE(test::spinUntil([&] {
        errors += QString::fromUtf8(m_program.readAllStandardError());
        return m_program.state() == QProcess::NotRunning
            || errors.contains(InstanceClaim::waitingText());
    }));
    ASSERT_EQ(m_program.state(), QProcess::Running) << errors.toStdString();
    // Freed, the name goes to the relaunched program.
    holder.connection.unregisterService(DBusInterface::ServiceName);
    QDBusConnection observer = m_bus.connect();
    EXPECT_TRUE(test::spinUntil([&] {
        const QDBusReply<QString> owner
            = observer.interface()->serviceOwner(DBusInterface::ServiceName);
        return owner.isValid() && owner.value() != holder.connection.baseService();
    }));
    EXPECT_EQ(m_program.state(), QProcess::Running);
}

// A tray that remembers what it was told.
class FakeStatusItem : public StatusItem
{
public:
    void setImage(const QString &name) override { image = name; }
    void setTitle(const QString &text) override { title = text; }
    void setMenu(QMenu *m) override { menu = m; }
    void popUpMenu() override { }

    QString image;
    QString title;
    QMenu *menu = nullptr;
};

class UnreadDisplayOnBus : public testing::Test
{
protected:
    void SetUp() override
    {
        if (m_bus.address().isEmpty())
            GTEST_SKIP() << "dbus-daemon could not be started: no private session bus";
        RegisteredDefaults::registerIn(UserDefaults::standardUserDefaults());
        QDBusConnection listener = m_bus.connect();
        ASSERT_TRUE(listener.connect(
            QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
            QStringLiteral("Update"), &m_launcher, SLOT(record(QDBusMessage))));
        UnreadDisplay::Ports ports;
        ports.window = &m_window;
        ports.bus = m_bus.connect();
        ports.numberOfUnread = [this] { return m_numberOfUnread; };
        ports.unreadCountFromDatabase = [] { return 1234; };
        ports.makeStatusItem = [this] {
            auto item = std::make_unique<FakeStatusItem>();
            m_tray = item.get();
            return item;
        };
        ports.menuIsOpen = [this] { return m_menuIsOpen; };
        m_display = std::make_unique<UnreadDisplay>(std::move(ports));
        m_display->setIconShownIn();
    }

    // The count and visibility of the last launcher update.
    std::pair<qint64, bool> launcherCount(qsizetype updates)
    {
        if (!test::spinUntil([&] { return m_launcher.messages.size() >= updates; }, 5000))
            return { -1, false };
        const QDBusMessage &last = m_launcher.messages.last();
        EXPECT_EQ(last.arguments().value(0).toString(), UnreadDisplay::LauncherAppUri);
        const QVariantMap properties
            = qdbus_cast<QVariantMap>(last.arguments().value(1).value<QDBusArgument>());
        return { properties.value(QStringLiteral("count")).toLongLong(),
                 properties.value(QStringLiteral("count-visible")).toBool() };
    }

    test::PrivateBus m_bus;
    test::MessageRecorder m_launcher;
    QMainWindow m_window;
    FakeStatusItem *m_tray = nullptr;
    int m_numberOfUnread = 0;
    bool m_menuIsOpen = false;
    std::unique_ptr<UnreadDisplay> m_display;
};

TEST_F(UnreadDisplayOnBus, aCountReachesTitleTrayAndLauncher)
{
    ASSERT_NE(m_tray, nullptr);
    EXPECT_EQ(m_tray->image, QStringLiteral("01rss"));

    m_display->showUnreadOnIconAndTitle(12);
    EXPECT_EQ(m_window.windowTitle(), QStringLiteral("Tavik - (12 unread)"));
    EXPECT_EQ(m_display->hudLabel(), QStringLiteral("12 unread"));
    EXPECT_EQ(m_tray->image, QStringLiteral("01rsson"));
    EXPECT_EQ(m_tray->title, QStringLiteral("12"));
    EXPECT_EQ(launcherCount(1), std::make_pair(qint64(12), true));

    // An open menu of the list keeps the title; the rest follows.
    m_menuIsOpen = true;
    m_display->showUnreadOnIconAndTitle(-1);
    EXPECT_EQ(m_window.windowTitle(), QStringLiteral("Tavik - (12 unread)"));
    EXPECT_EQ(m_display->hudLabel(), QStringLiteral("0 unread"));
    EXPECT_EQ(m_tray->image, QStringLiteral("01rss"));
    EXPECT_EQ(m_tray->title, QString());
    EXPECT_EQ(launcherCount(2), std::make_pair(qint64(0), false));
}

TEST_F(UnreadDisplayOnBus, preferencesDecideWhereTheCountShows)
{
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    defaults.setBool(QStringLiteral("showiconbadge"), false);
    m_display->showUnreadOnIconAndTitle(7);
    EXPECT_EQ(launcherCount(1), std::make_pair(qint64(0), false));

    defaults.setBool(QStringLiteral("showiconbadge"), true);
    defaults.setInteger(QStringLiteral("showInDockMenu"), 2);
    m_display->showUnreadOnIconAndTitle(7);
    EXPECT_EQ(launcherCount(2), std::make_pair(qint64(0), false));

    // Window only: the tray goes; back to both: it returns with the
    // current count, from the database once the count is large.
    defaults.setInteger(QStringLiteral("showInDockMenu"), 1);
    m_display->setIconShownIn();
    EXPECT_EQ(m_display->statusItem(), nullptr);
    defaults.setInteger(QStringLiteral("showInDockMenu"), 0);
    m_numberOfUnread = 1500;
    m_display->setIconShownIn();
    ASSERT_NE(m_display->statusItem(), nullptr);
    EXPECT_EQ(m_tray->title, QStringLiteral("1234"));
}

// A plain square standing for the program's icon.
QImage plainIcon(int side)
{
    QImage icon(side, side, QImage::Format_ARGB32_Premultiplied);
    icon.fill(QColor(40, 90, 160));
    return icon;
}

// The drawn badge style puts a star with the count on the window's icon;
// no count, or the badge switched off, leaves the icon as it is.
TEST(UnreadDisplayIcon, theDrawnStyleStarsTheWindowIcon)
{
    RegisteredDefaults::registerIn(UserDefaults::standardUserDefaults());
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    QMainWindow window;
    const QImage original = plainIcon(128);
    UnreadDisplay::Ports ports;
    ports.window = &window;
    ports.originalIcon = original;
    UnreadDisplay display(std::move(ports));

    // The classic style leaves the icon alone.
    defaults.setBool(QStringLiteral("showclassicbadge"), true);
    display.showUnreadOnIconAndTitle(12);
    EXPECT_TRUE(display.windowIcon().isNull());

    defaults.setBool(QStringLiteral("showclassicbadge"), false);
    display.showUnreadOnIconAndTitle(12);
    const QImage starred = display.windowIcon();
    ASSERT_EQ(starred.size(), original.size());
    // The star's middle, in the upper right corner, is no longer the icon;
    // the lower left corner still is.
    EXPECT_NE(starred.pixelColor(103, 25), original.pixelColor(103, 25));
    EXPECT_EQ(starred.pixelColor(10, 118), original.pixelColor(10, 118));
    EXPECT_FALSE(window.windowIcon().isNull());
    QLabel shown;
    shown.setPixmap(QPixmap::fromImage(starred));
    shown.resize(starred.size());
    EXPECT_FALSE(test::saveScreenshot(&shown, QStringLiteral("window-icon-star")).isEmpty());

    display.showUnreadOnIconAndTitle(0);
    EXPECT_EQ(display.windowIcon(), original);
    defaults.setBool(QStringLiteral("showiconbadge"), false);
    display.showUnreadOnIconAndTitle(12);
    EXPECT_EQ(display.windowIcon(), original);
}

// A changed badge preference shows the reading list's sidebar badge again,
// not the last count the engine kept; switching back to the classic style
// gives the window its own icon back.
TEST(DesktopShellPreferences, theBadgePreferenceRedrawsFromTheReadingListsBadge)
{
    RegisteredDefaults::registerIn(UserDefaults::standardUserDefaults());
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    QMainWindow window;
    const QImage original = plainIcon(64);
    window.setWindowIcon(QIcon(QPixmap::fromImage(original)));
    DesktopShell::Ports ports;
    ports.display.window = &window;
    ports.display.originalIcon = original;
    ports.display.numberOfUnread = [] { return 3; };
    ports.readingListBadge = [] { return qint64(9); };
    DesktopShell shell(std::move(ports));
    const auto shownIcon = [&window] {
        return window.windowIcon().pixmap(64, 64).toImage().convertToFormat(
            QImage::Format_ARGB32_Premultiplied);
    };
    const auto preferenceChanged = [] {
        NotificationCenter::defaultCenter().postNotification(
            QStringLiteral("preferencesShowBadge"));
    };

    defaults.setBool(QStringLiteral("showclassicbadge"), false);
    preferenceChanged();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Tavik - (9 unread)"));
    EXPECT_NE(shownIcon(), original);

    defaults.setBool(QStringLiteral("showclassicbadge"), true);
    preferenceChanged();
    EXPECT_TRUE(shell.unreadDisplay().windowIcon().isNull());
    EXPECT_EQ(shownIcon(), original);
}

// The bus's and the tray's requests reach the window's commands: the
// launcher's menu is the tray's menu, a note opens on the shown window.
TEST(DesktopShellRequests, markAllReadAndNotesFromTheBusAndTheTray)
{
    test::PrivateBus bus;
    TAVIK_REQUIRE_PRIVATE_BUS(bus);
    RegisteredDefaults::registerIn(UserDefaults::standardUserDefaults());
    QMainWindow window;
    QMenu *file = window.menuBar()->addMenu(QStringLiteral("File"));
    QAction *reload = file->addAction(QStringLiteral("Reload"));
    reload->setObjectName(QStringLiteral("reloadButtonPressed:"));
    QAction *quit = file->addAction(QStringLiteral("Quit Tavik"));

    QStringList calls;
    FakeStatusItem *tray = nullptr;
    DesktopShell::Ports ports;
    ports.display.window = &window;
    ports.display.makeStatusItem = [&tray] {
        auto item = std::make_unique<FakeStatusItem>();
        tray = item.get();
        return item;
    };
    ports.newNote = [&calls, &window](const QString &text) {
        calls << QStringLiteral("note %1 %2").arg(text).arg(window.isVisible());
        return true;
    };
    ports.reload = [&calls] { calls << QStringLiteral("reload"); };
    ports.markAllAsReadDockMenu = [&calls] { calls << QStringLiteral("mark all read"); };
    ports.menuBar = window.menuBar();
    ports.statusMenuActions = { quit };
    QObject::connect(reload, &QAction::triggered,
                     [&calls] { calls << QStringLiteral("menu reload"); });
    DesktopShell shell(std::move(ports));
    shell.unreadDisplay().setIconShownIn();

    DBusInterface running(bus.connect());
    ASSERT_TRUE(running.claim());
    shell.attach(&running);
    shell.sidebarFilled();
    QDBusConnection other = bus.connect();
    EXPECT_EQ(DBusInterface::forward(other, { QStringLiteral("MarkAllRead"), {} }),
              Forwarded::Taken);
    EXPECT_EQ(DBusInterface::forward(other, { QStringLiteral("NewNote"), QStringLiteral("hi") }),
              Forwarded::Taken);
    EXPECT_EQ(calls, (QStringList { "mark all read", "note hi 1" }));

    calls.clear();
    ASSERT_NE(tray, nullptr);
    ASSERT_NE(tray->menu, nullptr);
    QStringList titles;
    for (QAction *action : tray->menu->actions()) {
        titles << action->text();
        if (!action->isSeparator() && action != quit)
            action->trigger();
    }
    EXPECT_EQ(titles, (QStringList { "Reload", "Mark all articles as read", "", "Quit Tavik" }));
    EXPECT_EQ(calls, (QStringList { "menu reload", "mark all read" }));
}

} // namespace
} // namespace tavik
