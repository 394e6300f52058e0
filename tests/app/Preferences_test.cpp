#include "app/preferences/DefaultsFont.h"
#include "app/preferences/PreferencesWindowController.h"
#include "app/core/PreferenceRules.h"
#include "app/core/RegisteredDefaults.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "tests/common/Screenshot.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFontInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollArea>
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
            ASSERT_TRUE(number) << row.key;
            EXPECT_GE(PreferenceRules::choiceIndex(row, n), 0) << row.key;
            EXPECT_EQ(PreferenceRules::choiceValue(row, PreferenceRules::choiceIndex(row, n)), n)
                << row.key;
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
        { "showstatusicon", E::None },
        { "showstatusiconnumber", E::StatusIconLook },
        { "syncinterval", E::None },
    };
    for (const auto &c : cases)
        EXPECT_EQ(PreferenceRules::effectOf(QString::fromLatin1(c.key)), c.effect) << c.key;
    EXPECT_EQ(PreferenceRules::fontSample(QStringLiteral("Sans"), 13.7), QStringLiteral("Sans 13"));
    EXPECT_EQ(PreferenceRules::storedFontSize(13.7), 13);
    EXPECT_EQ(PreferenceRules::storedFontSize(0.5), 1);
}

const PreferenceRules::Row &rowFor(const char *key)
{
    for (const PreferenceRules::Row &row : PreferenceRules::rows()) {
        if (qstrcmp(row.key, key) == 0)
            return row;
    }
    static const PreferenceRules::Row none { "", PreferenceRules::Kind::Check, "" };
    return none;
}

// Each stored value shows as the entry of the shortener it picks: values of
// services that closed as the plain shortener, values of none as "None".
TEST(PreferenceRules, storedShortenerValuesShowAsTheEntryThatPicksTheSame)
{
    const PreferenceRules::Row &row = rowFor("urlshortening");
    ASSERT_EQ(row.kind, PreferenceRules::Kind::Choice);
    const struct
    {
        qint64 stored;
        const char *shown;
    } cases[] = {
        { 0, "is.gd" },   { 1, "bit.ly" },        { 2, "is.gd" },
        { 3, "kelvo.link" }, { 4, "is.gd" },     { 5, "tweak.link" },
        { 6, "The reader service" }, { 7, "bit.ly, short domain" }, { 8, "None" },
        { 9, "None" },    { -1, "None" },
    };
    for (const auto &c : cases) {
        const int index = PreferenceRules::choiceIndex(row, c.stored);
        ASSERT_GE(index, 0) << c.stored;
        EXPECT_STREQ(row.choices.at(index), c.shown) << c.stored;
    }
    // Choosing an entry stores the value it stands for.
    QList<qint64> stored;
    for (int index = 0; index < row.choices.size(); ++index)
        stored.append(PreferenceRules::choiceValue(row, index));
    EXPECT_EQ(stored, (QList<qint64> { 0, 1, 3, 5, 6, 7, 8 }));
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

// YOUR STUFF offers a box for each row the sidebar builds from the
// defaults, named as the row is, and none for keys nothing reads.
TEST_F(PreferencesWindowTest, yourStuffBoxesNameTheRowsTheyShow)
{
    const struct
    {
        const char *key;
        const char *label;
    } boxes[] = {
        { "sidebaritems1", "YOUR STUFF" },     { "sidebaritems11", "All Items" },
        { "sidebaritems12", "All Unread" },    { "sidebaritems13", "Starred Items" },
        { "sidebaritems19", "Search" },        { "sidebaritems191", "Recommended Items" },
    };
    for (const auto &box : boxes) {
        auto *check = control<QCheckBox>(box.key);
        ASSERT_NE(check, nullptr) << box.key;
        EXPECT_EQ(check->text(), QString::fromLatin1(box.label)) << box.key;
    }
    for (const char *unread : { "sidebaritems14", "sidebaritems15", "sidebaritems16",
                                "sidebaritems17", "sidebaritems18", "usegrowlnoti",
                                "updateunreadonrefresh" })
        EXPECT_EQ(m_window->controlFor(QString::fromLatin1(unread)), nullptr) << unread;

    m_window->beginSheet();
    auto *scroll = m_window->findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);
    scroll->ensureWidgetVisible(control<QCheckBox>("sidebaritems191"), 50, 200);
    EXPECT_FALSE(
        test::saveScreenshot(m_window.get(), QStringLiteral("preferences-your-stuff")).isEmpty());
}

// The shortener is a list: a value of a closed service shows as the plain
// shortener without being rewritten, and an entry stores its own value.
TEST_F(PreferencesWindowTest, theShortenerListShowsAndStoresValues)
{
    m_defaults->setString(QStringLiteral("urlshortening"), QStringLiteral("4"));
    m_window->beginSheet();
    auto *list = control<QComboBox>("urlshortening");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->currentText(), QStringLiteral("is.gd"));
    EXPECT_EQ(m_defaults->stringForKey(QStringLiteral("urlshortening")), QStringLiteral("4"));
    list->setCurrentIndex(list->findText(QStringLiteral("None")));
    EXPECT_EQ(m_defaults->stringForKey(QStringLiteral("urlshortening")), QStringLiteral("8"));
    list->setCurrentIndex(list->findText(QStringLiteral("tweak.link")));
    EXPECT_EQ(m_defaults->stringForKey(QStringLiteral("urlshortening")), QStringLiteral("5"));
}

// The registered family is not installed: the fields show the font the
// list and the sidebar draw with, whole, and the defaults keep the name.
TEST_F(PreferencesWindowTest, fontFieldsShowTheFontInUseWhole)
{
    const QString registered = QStringLiteral("Lucida Grande");
    if (QFontInfo(QFont(registered)).family() == registered)
        GTEST_SKIP() << "the registered family is installed here";
    m_window->beginSheet();
    const struct
    {
        QLineEdit *sample;
        const char *familyKey;
        const char *sizeKey;
    } fields[] = {
        { m_window->articleFontSample(), "articlelistfont", "articlelistfontsize" },
        { m_window->sidebarFontSample(), "sidebarfont", "sidebarfontsize" },
    };
    for (const auto &field : fields) {
        const QFont inUse = DefaultsFont::fontFor(*m_defaults, QString::fromLatin1(field.familyKey),
                                                  QString::fromLatin1(field.sizeKey));
        EXPECT_EQ(inUse.family(), QApplication::font().family());
        EXPECT_EQ(field.sample->text(), inUse.family() + QStringLiteral(" 11"));
        EXPECT_EQ(field.sample->font().family(), inUse.family());
        EXPECT_GT(field.sample->width(),
                  QFontMetrics(inUse).horizontalAdvance(field.sample->text()));
        EXPECT_EQ(m_defaults->stringForKey(QString::fromLatin1(field.familyKey)), registered);
    }
    EXPECT_FALSE(test::saveScreenshot(m_window.get(), QStringLiteral("preferences-fonts")).isEmpty());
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
