/*
 * Tests DefaultReader in four ways: the Exec lines it writes into desktop entries, the desktop ids
 * it accepts, whether it sees itself as the feed scheme handler, and how it becomes that handler.
 * It does so through a runner callable that takes xdg-mime arguments and returns the answer, if
 * any. Most tests pass a lambda runner that records its arguments and returns a fixed answer; one
 * test uses the real runXdgMime and skips when xdg-mime is missing. The file also covers the
 * prompt DesktopShell shows when another reader is the default, DesktopEntry parsing,
 * FeedReaderList ordering and the list FeedReaderChooser builds. Recorded calls are kept under a
 * mutex and polled with test::spinUntil, because answers arrive later.
 */
#include "app/desktop/DefaultReader.h"
#include "app/desktop/DesktopShell.h"
#include "app/core/RegisteredDefaults.h"
#include "platform/UserDefaults.h"
#include "tests/common/TestSupport.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QMessageBox>
#include <QMutex>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tavik {
namespace {

TEST(DefaultReader, execLinesAreQuotedForDesktopEntries)
{
    const struct
    {
        const char *program;
        const char *exec;
    } cases[] = {
        { "/usr/bin/tavik", R"("/usr/bin/tavik" %u)" },
        { "/home/a b/tavik", R"("/home/a b/tavik" %u)" },
        { R"(/t/$x`y"z)", R"("/t/\\$x\\`y\\"z" %u)" },
        { R"(/t/back\slash)", R"("/t/back\\\\slash" %u)" },
        { "/t/100%", R"("/t/100%%" %u)" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(DefaultReader::execLine(QString::fromUtf8(c.program)), QString::fromUtf8(c.exec))
            << c.program;
}

TEST(DefaultReader, onlyPlainDesktopIdsAreHandedOn)
{
    // Dots, underscores and hyphens inside the name pass.
    EXPECT_TRUE(DefaultReader::isSafeDesktopId(QStringLiteral("org.tavik.Tavik.desktop")));
    EXPECT_TRUE(DefaultReader::isSafeDesktopId(QStringLiteral("a_b-c.desktop")));
    // Rejected: a leading hyphen, a space, a slash, a trailing newline, a missing .desktop suffix,
    // a bare suffix and a semicolon.
    for (const char *id : { "--help.desktop", "-x.desktop", "a b.desktop", "a/b.desktop",
                            "a.desktop\n", "tavik", ".desktop", "a;rm.desktop" })
        EXPECT_FALSE(DefaultReader::isSafeDesktopId(QString::fromUtf8(id))) << id;
}

TEST(DefaultReader, theHandlerIsComparedIgnoringCaseAndFailuresAnswerNo)
{
    const auto answering = [](std::optional<QString> answer) {
        // The runner ignores its arguments and returns the given answer, so only the comparison is
        // exercised.
        return DefaultReader([answer](const QStringList &) { return answer; });
    };
    // Case and the trailing newline are ignored in the match; an empty answer and no answer both
    // give false.
    EXPECT_TRUE(answering(QStringLiteral("ORG.TAVIK.Tavik.desktop\n")).isDefaultRSSReader());
    EXPECT_FALSE(answering(QStringLiteral("other.desktop\n")).isDefaultRSSReader());
    EXPECT_FALSE(answering(QString()).isDefaultRSSReader());
    EXPECT_FALSE(answering(std::nullopt).isDefaultRSSReader());
}

TEST(DefaultReader, becomesTheDesktopsFeedHandlerThroughXdgMime)
{
    // The desktop named in the environment is cleared so it does not steer xdg-mime.
    qunsetenv("XDG_CURRENT_DESKTOP");
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty())
        GTEST_SKIP() << "xdg-mime is not installed";
    // The real runner, with a program path that holds a space and lies outside any applications
    // folder.
    const DefaultReader reader(&DefaultReader::runXdgMime, QStringLiteral("/opt/a b/tavik"));
    EXPECT_FALSE(reader.isDefaultRSSReader());

    ASSERT_TRUE(reader.makeDefaultApp());
    EXPECT_TRUE(reader.isDefaultRSSReader());
    // Run from outside any applications folder: an entry of its own was written.
    QFile entry(QDir(QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation))
                    .filePath(DefaultReader::DesktopId));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    EXPECT_TRUE(entry.readAll().contains("\nExec=\"/opt/a b/tavik\" %u\n"));
    // The written entry is readable by neither group nor others.
    EXPECT_EQ(entry.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
}

// The prompt against a desktop that names another reader.
class DefaultReaderPrompt : public testing::Test
{
protected:
    void SetUp() override
    {
        // The registered defaults go into the shared standard defaults, which both prompt tests
        // read and write.
        RegisteredDefaults::registerIn(UserDefaults::standardUserDefaults());
        DesktopShell::Ports ports;
        ports.display.window = &m_window;
        ports.defaultReader = std::make_shared<DefaultReader>(
            [this](const QStringList &arguments) -> std::optional<QString> {
                QMutexLocker lock(&m_mutex);
                m_calls << arguments.join(QLatin1Char(' '));
                return QStringLiteral("other.desktop\n");
            },
            QStringLiteral("/usr/bin/tavik"));
        m_shell = std::make_unique<DesktopShell>(std::move(ports));
        m_window.show();
    }

    QMessageBox *alert()
    {
        QMessageBox *found = nullptr;
        // Polls up to 10 s for the named box to be visible; the result may be null, or a hidden
        // box if it never shows.
        test::spinUntil(
            [&] {
                found = m_window.findChild<QMessageBox *>(QStringLiteral("defaultReaderAlert"));
                return found && found->isVisible();
            },
            10000);
        return found;
    }

    void answer(QMessageBox *box, const QString &button, bool dontAskAgain)
    {
        box->checkBox()->setChecked(dontAskAgain);
        // Clicks every button whose text matches; with no match nothing is clicked.
        for (QAbstractButton *candidate : box->buttons())
            if (candidate->text() == button)
                candidate->click();
    }

    QStringList calls()
    {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }

    QMainWindow m_window;
    QMutex m_mutex;
    QStringList m_calls;
    std::unique_ptr<DesktopShell> m_shell;
};

TEST_F(DefaultReaderPrompt, setAsDefaultMakesItSoAndDontAskAgainIsKept)
{
    m_shell->checkForDefault();
    QMessageBox *box = alert();
    ASSERT_NE(box, nullptr);
    // Window-modal to the main window rather than application-modal.
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->text(), QStringLiteral("Default feed reader"));
    answer(box, QStringLiteral("Set as default"), true);
    // The set command reaches the runner later, so the test polls for it.
    ASSERT_TRUE(test::spinUntil(
        [&] {
            return calls().contains(
                QStringLiteral("default org.tavik.Tavik.desktop x-scheme-handler/feed"));
        },
        10000));
    EXPECT_TRUE(
        UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("dontaskfordefaultapp")));

    // Never asked again, not even whether it is the default.
    const qsizetype asked = calls().size();
    m_shell->checkForDefault();
    // Waits a fixed 300 ms, since nothing signals that no call will come.
    test::spinUntil([] { return false; }, 300);
    EXPECT_EQ(calls().size(), asked);
}

TEST_F(DefaultReaderPrompt, dontSetChangesNothingAndAsksAgainNextTime)
{
    m_shell->checkForDefault();
    QMessageBox *box = alert();
    ASSERT_NE(box, nullptr);
    answer(box, QStringLiteral("Don't set"), false);
    // Allows up to 30 s for the box to disappear after Don't set.
    ASSERT_TRUE(test::spinUntil([&] { return !m_window.findChild<QMessageBox *>(); }, 30000));
    EXPECT_FALSE(
        UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("dontaskfordefaultapp")));
    // Only the query ran; no default command was sent.
    EXPECT_EQ(calls(), QStringList { QStringLiteral("query default x-scheme-handler/feed") });

    m_shell->checkForDefault();
    ASSERT_NE(alert(), nullptr);
}

} // namespace
} // namespace tavik

#include "app/desktop/FeedReaderChooser.h"
#include "app/core/DesktopEntry.h"
#include "app/core/FeedReaderList.h"

namespace tavik {
namespace {

// Only the [Desktop Entry] group is read: the unlocalised Name, the Icon, and MimeType split on
// ';' with its empty tail dropped.
TEST(DesktopEntry, readsTheMainGroupsNameIconAndTypes)
{
    const struct
    {
        const char *text;
        std::optional<DesktopEntry> entry;
    } cases[] = {
        { "[Desktop Entry]\nName=Liferea\nName[de]=X\nIcon=liferea\n"
          "MimeType=text/plain;x-scheme-handler/feed;\n",
          DesktopEntry { "Liferea", "liferea", { "text/plain", "x-scheme-handler/feed" } } },
        // Keys of other groups, comments, blanks and escapes.
        { "# c\n[Desktop Action new]\nName=Other\n\n[Desktop Entry]\nName = A\\sB\\\\\n"
          "Hidden=true\nNoDisplay=true\n",
          DesktopEntry { "A B\\", {}, {}, true, true } },
        // The main group given twice counts once.
        { "[Desktop Entry]\nName=First\n[Other]\n[Desktop Entry]\nName=Second\nIcon=x\n",
          DesktopEntry { "First", {}, {}, false, false } },
        { "Name=No group\n", std::nullopt },
        { "[Desktop Entry]\nIcon=nameless\n", std::nullopt },
        { "[Desktop Entry]\nName=\n", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto &c : cases) {
        const std::optional<DesktopEntry> entry = DesktopEntry::parse(QByteArray(c.text));
        // Presence must match before the fields are compared; a missing entry skips them.
        ASSERT_EQ(entry.has_value(), c.entry.has_value()) << c.text;
        if (!entry)
            continue;
        EXPECT_EQ(entry->name, c.entry->name) << c.text;
        EXPECT_EQ(entry->icon, c.entry->icon) << c.text;
        EXPECT_EQ(entry->mimeTypes, c.entry->mimeTypes) << c.text;
        EXPECT_EQ(entry->hidden, c.entry->hidden) << c.text;
        EXPECT_EQ(entry->noDisplay, c.entry->noDisplay) << c.text;
    }
    // A path in a subfolder becomes an id with '/' turned into '-'.
    EXPECT_EQ(DesktopEntry::desktopId(QStringLiteral("kde/reader.desktop")),
              QStringLiteral("kde-reader.desktop"));
}

TEST(FeedReaderList, theCurrentReaderFirstAndTheProgramAlwaysListed)
{
    const QString own = DefaultReader::DesktopId;
    const struct
    {
        QString current;
        QStringList readers;
        QStringList order;
    } cases[] = {
        { "b.desktop", { "a.desktop", "b.desktop" }, { "b.desktop", "a.desktop", own } },
        { {}, { "a.desktop" }, { own, "a.desktop" } },
        { {}, { "a.desktop", own }, { own, "a.desktop" } },
        { own, { own, "a.desktop", "a.desktop" }, { own, "a.desktop" } },
        { "a.desktop", {}, { "a.desktop", own } },
    };
    // The current reader leads, and the program's own id follows the rest; with no current reader,
    // own leads instead. Duplicates appear once, and a current reader absent from the list is
    // still put first.
    for (const auto &c : cases)
        EXPECT_EQ(FeedReaderList::readerOrder(c.current, c.readers, own), c.order)
            << c.current.toStdString();
}

// The desktop's entries, the current reader first; a choice reaches
// xdg-mime only for an entry the folders hold.
TEST(FeedReaderChooser, listsTheDesktopsReadersAndSetsTheChosenOne)
{
    QTemporaryDir system;
    const QByteArray oldDirs = qgetenv("XDG_DATA_DIRS");
    // XDG_DATA_DIRS points only at the temporary folder, so the shared entries are just those
    // written here; it is restored at the end.
    qputenv("XDG_DATA_DIRS", system.path().toUtf8());
    // own is the user's writable applications folder.
    const QString own = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    const QString shared = system.path() + QStringLiteral("/applications");
    const auto write = [](const QString &folder, const QString &name, const QByteArray &text) {
        QDir().mkpath(QFileInfo(QDir(folder).filePath(name)).path());
        QFile file(QDir(folder).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    const QByteArray feed = "MimeType=x-scheme-handler/feed;\n";
    write(shared, "a.desktop", "[Desktop Entry]\nName=Alpha\n" + feed);
    // b handles only text/html, so it is no feed reader.
    write(shared, "b.desktop", "[Desktop Entry]\nName=Beta\nMimeType=text/html;\n");
    // Lies in a subfolder, so its id becomes sub-d.desktop.
    write(shared, "sub/d.desktop", "[Desktop Entry]\nName=Delta\n" + feed);
    write(shared, "e.desktop", "[Desktop Entry]\nName=Epsilon\n" + feed);
    // The user's folder comes first: its e.desktop hides the shared one.
    write(own, "e.desktop", "[Desktop Entry]\nName=Epsilon\nHidden=true\n" + feed);

    QMutex mutex;
    QStringList calls;
    auto reader = std::make_shared<DefaultReader>(
        [&](const QStringList &arguments) -> std::optional<QString> {
            QMutexLocker lock(&mutex);
            calls << arguments.join(QLatin1Char(' '));
            // Every query names sub-d.desktop as the current handler.
            return QStringLiteral("sub-d.desktop\n");
        },
        QStringLiteral("/usr/bin/tavik"));
    FeedReaderChooser chooser(reader);
    bool refreshed = false;
    QObject::connect(&chooser, &FeedReaderChooser::refreshed, [&] { refreshed = true; });
    chooser.refreshLinkHandler();
    // The refresh finishes later and emits refreshed once the list is filled.
    ASSERT_TRUE(test::spinUntil([&] { return refreshed; }));
    QStringList items;
    for (int i = 0; i < chooser.count(); ++i)
        items << chooser.itemText(i);
    // Delta comes first as the current reader, then a separator, Alpha and the program as Tavik,
    // another separator, and Select.... b handles no feeds, and e is hidden by the user's copy.
    EXPECT_EQ(items, (QStringList { "Delta", "", "Alpha", "Tavik", "", "Select..." }));

    refreshed = false;
    // Index 2 is Alpha, so a.desktop is set.
    chooser.selectDefaultLinksHandler(2);
    ASSERT_TRUE(test::spinUntil([&] { return refreshed; }));
    {
        QMutexLocker lock(&mutex);
        EXPECT_TRUE(calls.contains(QStringLiteral("default a.desktop x-scheme-handler/feed")));
        calls.clear();
    }
    // Each is refused without a runner call: b handles no feeds, e is hidden, -a starts with a
    // hyphen and ../a is a path.
    for (const char *refused : { "b.desktop", "e.desktop", "-a.desktop", "../a.desktop" })
        EXPECT_FALSE(reader->setDefaultReader(QString::fromLatin1(refused))) << refused;
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(DefaultReader::desktopIdForPath(shared + QStringLiteral("/sub/d.desktop")),
              QStringLiteral("sub-d.desktop"));
    // A path outside the applications folders gives an empty id.
    EXPECT_TRUE(DefaultReader::desktopIdForPath(system.path()).isEmpty());
    qputenv("XDG_DATA_DIRS", oldDirs);
}

} // namespace
} // namespace tavik
