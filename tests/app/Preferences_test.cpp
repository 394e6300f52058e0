#include "app/preferences/PreferencesWindowController.h"
#include "app/core/PreferenceRules.h"
#include "app/core/RegisteredDefaults.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tavik {
namespace {

TEST(PreferenceRules, everyRowIsARegisteredDefaultOfItsKind)
{
    const QVariantMap registered = RegisteredDefaults::table();
    for (const PreferenceRules::Row &row : PreferenceRules::rows()) {
        const QString key = QString::fromLatin1(row.key);
        ASSERT_TRUE(registered.contains(key)) << row.key;
        const QString value = registered.value(key).toString();
        bool number = false;
        const int n = value.toInt(&number);
        switch (row.kind) {
        case PreferenceRules::Kind::Check:
            EXPECT_TRUE(value == QLatin1String("YES") || value == QLatin1String("NO")) << row.key;
            break;
        case PreferenceRules::Kind::Number:
            EXPECT_TRUE(number && n >= row.minimum && n <= row.maximum) << row.key;
            break;
        case PreferenceRules::Kind::Choice:
            EXPECT_TRUE(number && n >= 0 && n < row.choices.size()) << row.key;
            break;
        }
    }
}

TEST(PreferenceRules, changesActByKey)
{
    using E = PreferenceRules::Effect;
    const struct
    {
        const char *key;
        E effect;
    } cases[] = {
        { "sidebaritems1", E::YourStuffItems },
        { "sidebaritems191", E::YourStuffItems },
        { "sidebaritems2", E::FolderItems },
        { "sidebaritems4", E::FolderItems },
        { "showInDockMenu", E::DockIcon },
        { "showiconbadge", E::Badge },
        { "showclassicbadge", E::Badge },
        { "showstatusicon", E::StatusIcon },
        { "showstatusiconnumber", E::StatusIconLook },
        { "syncinterval", E::None },
    };
    for (const auto &c : cases)
        EXPECT_EQ(PreferenceRules::effectOf(QString::fromLatin1(c.key)), c.effect) << c.key;
    EXPECT_EQ(PreferenceRules::fontSample(QStringLiteral("Sans"), 13.7), QStringLiteral("Sans 13"));
    EXPECT_EQ(PreferenceRules::storedFontSize(13.7), 13);
    EXPECT_EQ(PreferenceRules::storedFontSize(0.5), 1);
}

class PreferencesWindowTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_defaults = std::make_unique<UserDefaults>(m_dir.filePath(QStringLiteral("prefs.json")));
        m_defaults->registerDefaults(RegisteredDefaults::table());
        for (const char *name : { "preferencesShowBadge", "preferencesyourstuffitemschanged",
                                  "ArticleListFontChange", "SidebarFontChange" })
            m_tokens.append(NotificationCenter::defaultCenter().addObserver(
                QString::fromLatin1(name), {},
                [this](const Notification &note) { m_posted.append(note); }));
        m_window = std::make_unique<PreferencesWindowController>(*m_defaults);
    }
    void TearDown() override
    {
        for (auto token : m_tokens)
            NotificationCenter::defaultCenter().removeObserver(token);
    }

    template<typename T> T *control(const char *key)
    {
        return qobject_cast<T *>(m_window->controlFor(QString::fromLatin1(key)));
    }

    QStringList postedNames() const
    {
        QStringList names;
        for (const Notification &note : m_posted)
            names.append(note.name);
        return names;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<PreferencesWindowController> m_window;
    QList<NotificationCenter::ObserverToken> m_tokens;
    QList<Notification> m_posted;
};

TEST_F(PreferencesWindowTest, controlsShowAndWriteTheDefaultsAtOnce)
{
    m_defaults->setString(QStringLiteral("syncinterval"), QStringLiteral("7"));
    m_defaults->setString(QStringLiteral("showiconbadge"), QStringLiteral("NO"));
    m_window->beginSheet();
    ASSERT_NE(control<QSpinBox>("syncinterval"), nullptr);
    EXPECT_EQ(control<QSpinBox>("syncinterval")->value(), 7);
    ASSERT_NE(control<QComboBox>("showInDockMenu"), nullptr);
    EXPECT_FALSE(control<QCheckBox>("showiconbadge")->isChecked());
    // Filling the controls wrote and announced nothing.
    EXPECT_TRUE(m_posted.isEmpty());

    control<QCheckBox>("showiconbadge")->setChecked(true);
    control<QSpinBox>("syncinterval")->setValue(12);
    control<QCheckBox>("sidebaritems12")->setChecked(false);
    EXPECT_EQ(m_defaults->stringForKey(QStringLiteral("showiconbadge")), QStringLiteral("YES"));
    EXPECT_EQ(m_defaults->stringForKey(QStringLiteral("syncinterval")), QStringLiteral("12"));
    EXPECT_EQ(m_defaults->stringForKey(QStringLiteral("sidebaritems12")), QStringLiteral("NO"));
    EXPECT_EQ(postedNames(),
              (QStringList { QStringLiteral("preferencesShowBadge"),
                             QStringLiteral("preferencesyourstuffitemschanged") }));
}

TEST_F(PreferencesWindowTest, folderItemsHintShowsOncePerOpening)
{
    m_window->beginSheet();
    control<QCheckBox>("sidebaritems2")->setChecked(false);
    auto *hint = qobject_cast<QMessageBox *>(m_window->openSheet());
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->windowModality(), Qt::WindowModal);
    EXPECT_EQ(hint->informativeText(),
              QStringLiteral("Please restart Tavik for the changes to take effect."));
    hint->button(QMessageBox::Ok)->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    control<QCheckBox>("sidebaritems3")->setChecked(false);
    EXPECT_EQ(m_window->openSheet(), nullptr);

    m_window->close();
    m_window->beginSheet();
    control<QCheckBox>("sidebaritems4")->setChecked(false);
    EXPECT_NE(m_window->openSheet(), nullptr);
}

TEST_F(PreferencesWindowTest, chosenFontIsStoredTruncatedAndAnnounced)
{
    m_window->beginSheet();
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(13.7);
    m_window->changeArticleFont(font);
    EXPECT_EQ(m_defaults->stringForKey(QStringLiteral("articlelistfontsize")),
              QStringLiteral("13"));
    EXPECT_EQ(m_defaults->stringForKey(QStringLiteral("articlelistfont")), font.family());
    EXPECT_EQ(m_window->articleFontSample()->text(), font.family() + QStringLiteral(" 13"));
    ASSERT_EQ(postedNames(), QStringList { QStringLiteral("ArticleListFontChange") });
    EXPECT_EQ(m_posted.constFirst().object.value<QFont>().family(), font.family());
}

} // namespace
} // namespace tavik

#include "tests/common/Screenshot.h"
#include "tests/common/TestSupport.h"

namespace tavik {
namespace {

// Each opening asks the desktop for its feed reader again.
TEST_F(PreferencesWindowTest, theFeedReaderChoiceIsAskedAtEachOpening)
{
    std::atomic<int> queries { 0 };
    m_window->setFeedReaders(std::make_shared<DefaultReader>(
        [&queries](const QStringList &arguments) -> std::optional<QString> {
            if (arguments.value(0) == QLatin1String("query"))
                ++queries;
            return QString();
        }));
    FeedReaderChooser *chooser = m_window->feedReaders();
    ASSERT_NE(chooser, nullptr);
    m_window->beginSheet();
    ASSERT_TRUE(test::spinUntil([&] { return chooser->count() > 0; }));
    EXPECT_EQ(chooser->itemText(0), QStringLiteral("Tavik"));
    EXPECT_EQ(chooser->itemText(chooser->count() - 1), QStringLiteral("Select..."));
    EXPECT_EQ(queries.load(), 1);
    m_window->resize(520, 760);
    EXPECT_FALSE(test::saveScreenshot(m_window.get(), QStringLiteral("preferences")).isEmpty());
    m_window->close();
    m_window->beginSheet();
    EXPECT_TRUE(test::spinUntil([&] { return queries.load() == 2; }));
}

} // namespace
} // namespace tavik
