#include "app/DefaultReader.h"
#include "app/DesktopShell.h"
#include "app/core/RegisteredDefaults.h"
#include "platform/UserDefaults.h"
#include "tests/common/TestSupport.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QMessageBox>
#include <QMutex>
#include <QPushButton>
#include <QStandardPaths>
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
    EXPECT_TRUE(DefaultReader::isSafeDesktopId(QStringLiteral("org.tavik.Tavik.desktop")));
    EXPECT_TRUE(DefaultReader::isSafeDesktopId(QStringLiteral("a_b-c.desktop")));
    for (const char *id : { "--help.desktop", "-x.desktop", "a b.desktop", "a/b.desktop",
                            "a.desktop\n", "tavik", ".desktop", "a;rm.desktop" })
        EXPECT_FALSE(DefaultReader::isSafeDesktopId(QString::fromUtf8(id))) << id;
}

TEST(DefaultReader, theHandlerIsComparedIgnoringCaseAndFailuresAnswerNo)
{
    const auto answering = [](std::optional<QString> answer) {
        return DefaultReader([answer](const QStringList &) { return answer; });
    };
    EXPECT_TRUE(answering(QStringLiteral("ORG.TAVIK.Tavik.desktop\n")).isDefaultRSSReader());
    EXPECT_FALSE(answering(QStringLiteral("other.desktop\n")).isDefaultRSSReader());
    EXPECT_FALSE(answering(QString()).isDefaultRSSReader());
    EXPECT_FALSE(answering(std::nullopt).isDefaultRSSReader());
}

TEST(DefaultReader, becomesTheDesktopsFeedHandlerThroughXdgMime)
{
    qunsetenv("XDG_CURRENT_DESKTOP");
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty())
        GTEST_SKIP() << "xdg-mime is not installed";
    const DefaultReader reader(&DefaultReader::runXdgMime, QStringLiteral("/opt/a b/tavik"));
    EXPECT_FALSE(reader.isDefaultRSSReader());

    ASSERT_TRUE(reader.makeDefaultApp());
    EXPECT_TRUE(reader.isDefaultRSSReader());
    // Run from outside any applications folder: an entry of its own was written.
    QFile entry(QDir(QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation))
                    .filePath(DefaultReader::DesktopId));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    EXPECT_TRUE(entry.readAll().contains("\nExec=\"/opt/a b/tavik\" %u\n"));
    EXPECT_EQ(entry.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
}

// The prompt against a desktop that names another reader.
class DefaultReaderPrompt : public testing::Test
{
protected:
    void SetUp() override
    {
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
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->text(), QStringLiteral("Default feed reader"));
    answer(box, QStringLiteral("Set as default"), true);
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
    test::spinUntil([] { return false; }, 300);
    EXPECT_EQ(calls().size(), asked);
}

TEST_F(DefaultReaderPrompt, dontSetChangesNothingAndAsksAgainNextTime)
{
    m_shell->checkForDefault();
    QMessageBox *box = alert();
    ASSERT_NE(box, nullptr);
    answer(box, QStringLiteral("Don't set"), false);
    ASSERT_TRUE(test::spinUntil([&] { return !m_window.findChild<QMessageBox *>(); }, 30000));
    EXPECT_FALSE(
        UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("dontaskfordefaultapp")));
    EXPECT_EQ(calls(), QStringList { QStringLiteral("query default x-scheme-handler/feed") });

    m_shell->checkForDefault();
    ASSERT_NE(alert(), nullptr);
}

} // namespace
} // namespace tavik
