/*
 * Tests UserDefaults, a key-value preferences store kept in a JSON file under the config folder.
 * It covers lenient typed readers, setters that store booleans and numbers as text, registered
 * defaults that are read but never written, persistence with owner-only permissions, recovery from
 * a corrupt file, concurrent setters, change notifications, a delayed writer that synchronize
 * forces, and a process-wide standard instance. Most tests change one instance on defaultsPath()
 * and then check through a second instance opened on the same file, which sees only what reached
 * disk.
 */
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <vector>

using tavik::UserDefaults;
using tavik::test::spinUntil;

namespace {

// Every test uses this one path, so a reopened instance reads what the first one wrote.
QString defaultsPath()
{
    return tavik::Paths::config() + QStringLiteral("/defaults.json");
}

// One row of the reader table: the stored value and what each typed reader must return for it.
struct ReaderCase
{
    const char *label;
    QVariant value;
    bool asBool;
    qint64 asInteger;
    double asDouble;
    QString asString; // null: no text
};

const QVariantMap aMap { { QStringLiteral("1"), QStringLiteral("1") } };
const QVariantList aList { QStringLiteral("a"), 2 };

// Text is read leniently, as in the StringValues table, so "2.5e3x" gives 2 as an integer but
// 2500.0 as a double. Containers and a missing value read as false, zero and a null string, and a
// real bool true reads as the text "1".
const ReaderCase readerCases[] = {
    { "YES", QStringLiteral("YES"), true, 0, 0.0, QStringLiteral("YES") },
    { "yes", QStringLiteral("yes"), true, 0, 0.0, QStringLiteral("yes") },
    { "true", QStringLiteral("true"), true, 0, 0.0, QStringLiteral("true") },
    { "1", QStringLiteral("1"), true, 1, 1.0, QStringLiteral("1") },
    { "0", QStringLiteral("0"), false, 0, 0.0, QStringLiteral("0") },
    { "NO", QStringLiteral("NO"), false, 0, 0.0, QStringLiteral("NO") },
    { "leading blanks, trailing junk", QStringLiteral("  12abc"), true, 12, 12.0,
      QStringLiteral("  12abc") },
    { "negative", QStringLiteral("-3"), true, -3, -3.0, QStringLiteral("-3") },
    { "sign and leading zeros", QStringLiteral(" +007"), true, 7, 7.0, QStringLiteral(" +007") },
    { "zeros only", QStringLiteral("-000"), false, 0, 0.0, QStringLiteral("-000") },
    { "fraction and exponent", QStringLiteral("2.5e3x"), true, 2, 2500.0,
      QStringLiteral("2.5e3x") },
    { "incomplete exponent", QStringLiteral(".5e"), false, 0, 0.5, QStringLiteral(".5e") },
    { "saturates high", QStringLiteral("99999999999999999999"), true,
      std::numeric_limits<qint64>::max(), 1e20, QStringLiteral("99999999999999999999") },
    { "saturates low", QStringLiteral("-99999999999999999999"), true,
      std::numeric_limits<qint64>::min(), -1e20, QStringLiteral("-99999999999999999999") },
    { "empty", QStringLiteral(""), false, 0, 0.0, QStringLiteral("") },
    { "words", QStringLiteral("  abc"), false, 0, 0.0, QStringLiteral("  abc") },
    { "real bool", true, true, 1, 1.0, QStringLiteral("1") },
    { "real integer", 42, true, 42, 42.0, QStringLiteral("42") },
    { "real double", 2.75, true, 2, 2.75, QStringLiteral("2.75") },
    { "dictionary", aMap, false, 0, 0.0, QString() },
    { "array", aList, false, 0, 0.0, QString() },
    { "missing", QVariant(), false, 0, 0.0, QString() },
};

} // namespace

// One key is overwritten for each row, so each reader sees only that row's value; floatForKey is
// compared with the double result narrowed to float.
TEST(UserDefaults, typedReadersConvertLikeThePreferencesAlwaysHave)
{
    UserDefaults defaults(defaultsPath());
    for (const ReaderCase &c : readerCases) {
        defaults.setObject(QStringLiteral("k"), c.value);
        EXPECT_EQ(defaults.boolForKey(QStringLiteral("k")), c.asBool) << c.label;
        EXPECT_EQ(defaults.integerForKey(QStringLiteral("k")), c.asInteger) << c.label;
        EXPECT_DOUBLE_EQ(defaults.doubleForKey(QStringLiteral("k")), c.asDouble) << c.label;
        EXPECT_FLOAT_EQ(defaults.floatForKey(QStringLiteral("k")), float(c.asDouble)) << c.label;
        const QString text = defaults.stringForKey(QStringLiteral("k"));
        // isNull is checked on its own because QString's == treats null and empty as equal, and
        // the table wants empty text for "" but null for containers and a missing key.
        EXPECT_EQ(text.isNull(), c.asString.isNull()) << c.label;
        EXPECT_EQ(text, c.asString) << c.label;
    }
}

// dictionaryForKey and arrayForKey return empty for a value of the other kind, a string or a
// missing key, rather than converting it.
TEST(UserDefaults, containersReadOnlyAsTheirOwnKind)
{
    UserDefaults defaults(defaultsPath());
    defaults.setDictionary(QStringLiteral("map"), aMap);
    defaults.setArray(QStringLiteral("list"), aList);
    defaults.setString(QStringLiteral("text"), QStringLiteral("x"));

    EXPECT_EQ(defaults.dictionaryForKey(QStringLiteral("map")), aMap);
    EXPECT_EQ(defaults.arrayForKey(QStringLiteral("list")), aList);
    EXPECT_TRUE(defaults.dictionaryForKey(QStringLiteral("list")).isEmpty());
    EXPECT_TRUE(defaults.arrayForKey(QStringLiteral("map")).isEmpty());
    EXPECT_TRUE(defaults.dictionaryForKey(QStringLiteral("text")).isEmpty());
    EXPECT_TRUE(defaults.arrayForKey(QStringLiteral("missing")).isEmpty());
}

// Booleans are stored as YES or NO and numbers as their text, here "-42" and "0.1"; doubleForKey
// then parses that text back to 0.1.
TEST(UserDefaults, settersStoreBooleansAndNumbersAsText)
{
    UserDefaults defaults(defaultsPath());
    defaults.setBool(QStringLiteral("b1"), true);
    defaults.setBool(QStringLiteral("b0"), false);
    defaults.setInteger(QStringLiteral("i"), -42);
    defaults.setDouble(QStringLiteral("d"), 0.1);

    EXPECT_EQ(defaults.objectForKey(QStringLiteral("b1")), QVariant(QStringLiteral("YES")));
    EXPECT_EQ(defaults.objectForKey(QStringLiteral("b0")), QVariant(QStringLiteral("NO")));
    EXPECT_EQ(defaults.objectForKey(QStringLiteral("i")), QVariant(QStringLiteral("-42")));
    EXPECT_EQ(defaults.objectForKey(QStringLiteral("d")), QVariant(QStringLiteral("0.1")));
    EXPECT_DOUBLE_EQ(defaults.doubleForKey(QStringLiteral("d")), 0.1);
}

// registerDefaults calls add to each other, so all three registered keys read back. A user value
// hides the registered one until removed, and after reopening only the user-set usegrowl is
// present, so registered values never reach the file.
TEST(UserDefaults, userValuesOverrideRegisteredOnesWhichAreNeverPersisted)
{
    {
        UserDefaults defaults(defaultsPath());
        defaults.registerDefaults({ { QStringLiteral("syncinterval"), QStringLiteral("2") },
                                    { QStringLiteral("usegrowl"), QStringLiteral("YES") } });
        defaults.registerDefaults({ { QStringLiteral("cacheimages"), QStringLiteral("NO") } });
        EXPECT_EQ(defaults.integerForKey(QStringLiteral("syncinterval")), 2);
        EXPECT_TRUE(defaults.boolForKey(QStringLiteral("usegrowl")));
        EXPECT_FALSE(defaults.boolForKey(QStringLiteral("cacheimages")));

        defaults.setInteger(QStringLiteral("syncinterval"), 5);
        EXPECT_EQ(defaults.integerForKey(QStringLiteral("syncinterval")), 5);
        defaults.removeObject(QStringLiteral("syncinterval"));
        EXPECT_EQ(defaults.integerForKey(QStringLiteral("syncinterval")), 2);
        defaults.setBool(QStringLiteral("usegrowl"), false);
    }
    UserDefaults reopened(defaultsPath());
    EXPECT_FALSE(reopened.objectForKey(QStringLiteral("syncinterval")).isValid());
    EXPECT_FALSE(reopened.objectForKey(QStringLiteral("cacheimages")).isValid());
    EXPECT_EQ(reopened.stringForKey(QStringLiteral("usegrowl")), QStringLiteral("NO"));
}

// Maps, lists, non-ASCII text and doubles must survive a reopen, a removed key must stay gone, and
// neither the file nor its folder may carry group or other bits.
TEST(UserDefaults, valuesSurviveInAnOwnerOnlyFile)
{
    const QVariantMap expanded { { QStringLiteral("1"), QStringLiteral("1") },
                                 { QStringLiteral("4"), QStringLiteral("1") } };
    const QVariantList tabs { QStringLiteral("https://example.org/"),
                              QStringLiteral("about:blank") };
    {
        UserDefaults defaults(defaultsPath());
        defaults.setDictionary(QStringLiteral("sidebarexpanded"), expanded);
        defaults.setArray(QStringLiteral("openedTabs"), tabs);
        defaults.setString(QStringLiteral("googleID"), QStringLiteral("ünïcode@example.org"));
        defaults.setDouble(QStringLiteral("w"), 240.5);
        defaults.setObject(QStringLiteral("gone"), QStringLiteral("x"));
        defaults.removeObject(QStringLiteral("gone"));
    }
    UserDefaults reopened(defaultsPath());
    EXPECT_EQ(reopened.dictionaryForKey(QStringLiteral("sidebarexpanded")), expanded);
    EXPECT_EQ(reopened.arrayForKey(QStringLiteral("openedTabs")), tabs);
    EXPECT_EQ(reopened.stringForKey(QStringLiteral("googleID")),
              QStringLiteral("ünïcode@example.org"));
    EXPECT_DOUBLE_EQ(reopened.doubleForKey(QStringLiteral("w")), 240.5);
    EXPECT_FALSE(reopened.objectForKey(QStringLiteral("gone")).isValid());

    // Mask 0x7077 keeps QFileDevice's owner, group and other bits and drops the user bits, so the
    // check holds whatever Qt reports for the current user.
    EXPECT_EQ(QFile::permissions(defaultsPath()) & 0x7077,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(QFile::permissions(QFileInfo(defaultsPath()).absolutePath()) & 0x7077,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// A file of truncated JSON loads as empty. After synchronize, the damaged bytes are found
// unchanged in defaults.json.corrupt, and a new instance reads the value just saved.
TEST(UserDefaults, corruptFileIsSetAsideNotOverwritten)
{
    QDir().mkpath(QFileInfo(defaultsPath()).absolutePath());
    const QByteArray damaged = "{\"googleID\": \"a@b\", trunc";
    {
        QFile file(defaultsPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(damaged);
    }
    UserDefaults defaults(defaultsPath());
    EXPECT_FALSE(defaults.objectForKey(QStringLiteral("googleID")).isValid());
    defaults.setBool(QStringLiteral("savetabstatus"), true);
    ASSERT_TRUE(defaults.synchronize());

    QFile aside(defaultsPath() + QStringLiteral(".corrupt"));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), damaged);
    EXPECT_TRUE(UserDefaults(defaultsPath()).boolForKey(QStringLiteral("savetabstatus")));
}

// Four threads each set 25 distinct keys while also reading, with no locking in the test; all 100
// values must be in the file once the instance is destroyed.
TEST(UserDefaults, concurrentSettersAllReachTheFile)
{
    constexpr int Threads = 4, KeysEach = 25;
    {
        UserDefaults defaults(defaultsPath());
        std::vector<std::unique_ptr<QThread>> threads;
        for (int t = 0; t < Threads; ++t) {
            threads.emplace_back(QThread::create([&defaults, t] {
                for (int i = 0; i < KeysEach; ++i) {
                    // Each value is unique to its key, e.g. thread 2, key 7 stores 2007.
                    defaults.setInteger(QStringLiteral("k%1_%2").arg(t).arg(i), t * 1000 + i);
                    defaults.boolForKey(QStringLiteral("k0_0"));
                }
            }));
            threads.back()->start();
        }
        // All threads are joined before the scope ends and destroys defaults, which they
        // reference.
        for (auto &thread : threads)
            thread->wait();
    }
    UserDefaults reopened(defaultsPath());
    for (int t = 0; t < Threads; ++t) {
        for (int i = 0; i < KeysEach; ++i)
            ASSERT_EQ(reopened.integerForKey(QStringLiteral("k%1_%2").arg(t).arg(i)), t * 1000 + i);
    }
}

// The observer reads during each notification and gets "v" after the set and a null string after
// the remove, so one post follows each change, made after the value is in place.
TEST(UserDefaults, changeIsAnnouncedAfterTheLockIsReleased)
{
    UserDefaults defaults(defaultsPath());
    auto &center = tavik::NotificationCenter::defaultCenter();
    QStringList seen;
    const auto token = center.addObserver(
        UserDefaults::DidChangeNotification, QVariant::fromValue(&defaults),
        // Reading inside the callback would deadlock if the post came under
        // the defaults' lock.
        [&](const tavik::Notification &) { seen << defaults.stringForKey(QStringLiteral("k")); });
    defaults.setString(QStringLiteral("k"), QStringLiteral("v"));
    defaults.removeObject(QStringLiteral("k"));
    // Removed before seen is checked and before defaults goes, so no later post reaches the
    // captured references.
    center.removeObserver(token);
    EXPECT_EQ(seen, QStringList({ QStringLiteral("v"), QString() }));
}

namespace {
// What the file holds, read by a second instance.
QString storedString(const QString &key)
{
    // A temporary instance is built and destroyed on every call, so each call rereads the file.
    return UserDefaults(defaultsPath()).stringForKey(key);
}
} // namespace

// Without synchronize the write comes later, so the first check polls with spinUntil; synchronize
// writes at once, so the second check reads straight after it.
TEST(UserDefaults, changesReachTheFileByThemselvesOrAtOnceWhenSynchronised)
{
    UserDefaults defaults(defaultsPath());
    defaults.setString(QStringLiteral("later"), QStringLiteral("1"));
    EXPECT_TRUE(spinUntil([] { return storedString(QStringLiteral("later")) == "1"; }));

    defaults.setString(QStringLiteral("now"), QStringLiteral("2"));
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(storedString(QStringLiteral("now")), QStringLiteral("2"));
}

// expectedPath reads XDG_CONFIG_HOME on each call; after resetTestHome the variable differs, and
// standardUserDefaults returns an instance on the new path that lacks the first one's key.
TEST(UserDefaults, standardDefaultsFollowEachTestsConfigFolder)
{
    const auto expectedPath = [] {
        return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Tavik/defaults.json");
    };
    UserDefaults &first = UserDefaults::standardUserDefaults();
    EXPECT_EQ(first.filePath(), expectedPath());
    first.setString(QStringLiteral("k"), QStringLiteral("first"));

    // What the test main does before every test.
    tavik::test::resetTestHome();
    UserDefaults &second = UserDefaults::standardUserDefaults();
    EXPECT_EQ(second.filePath(), expectedPath());
    EXPECT_NE(second.filePath(), first.filePath());
    EXPECT_FALSE(second.objectForKey(QStringLiteral("k")).isValid());
    second.setString(QStringLiteral("k"), QStringLiteral("second"));
    ASSERT_TRUE(second.synchronize());
    EXPECT_EQ(storedString(QStringLiteral("k")), QStringLiteral("second"));
}

// A change made just before the process ends normally is not lost to the
// writer's delay. The exit runs in a child process that writes into this
// test's config folder.
TEST(UserDefaultsDeathTest, aChangeMadeJustBeforeExitIsWritten)
{
    // In the threadsafe style gtest re-runs this test from its start in the child, which is why
    // the parent's folder travels through an environment variable.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char *const Variable = "TAVIK_TEST_PARENT_CONFIG";
    // The child runs this test from the start in a home of its own, so the
    // parent's folder reaches it through the environment.
    if (!qEnvironmentVariableIsSet(Variable))
        qputenv(Variable, qgetenv("XDG_CONFIG_HOME"));
    // The child points XDG_CONFIG_HOME at the parent's folder, rebuilds the standard instance,
    // sets one key and calls std::exit at once; finding the key afterwards shows the pending write
    // is flushed on normal exit.
    EXPECT_EXIT(
        {
            qputenv("XDG_CONFIG_HOME", qgetenv(Variable));
            UserDefaults::resetStandardUserDefaultsForTests();
            UserDefaults::standardUserDefaults().setString(QStringLiteral("k"),
                                                           QStringLiteral("kept"));
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    // Unset so the variable does not reach later tests in this process.
    qunsetenv(Variable);
    EXPECT_EQ(storedString(QStringLiteral("k")), QStringLiteral("kept"));
}
