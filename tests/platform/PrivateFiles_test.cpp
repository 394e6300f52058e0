/*
 * Tests, under a umask of 022, that PrivateFiles and PrivateSaveFile leave files and folders to
 * the owner alone. prepareFile narrows any file to 0600 or less and keeps its contents, and a
 * committed save lands as 0600 with no temporary files left. makeFolder narrows upward as far as
 * the program's caches folder, and elsewhere only the folder asked for.
 */
#include "platform/Paths.h"
#include "platform/PrivateFiles.h"
#include "platform/PrivateSaveFile.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace tavik;

namespace {

unsigned modeOf(const QString &path)
{
    struct stat info = {};
    // The 07777 mask drops the file-type bits. A failed stat gives 0, which matches no expected
    // mode.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Runs with the umask most systems ship.
class PrivateFilesTest : public testing::Test
{
protected:
    // umask returns the previous mask, which TearDown puts back so that the process mask does not
    // leak into other tests.
    void SetUp() override { m_previous = ::umask(022); }
    void TearDown() override { ::umask(m_previous); }

    static QString inHome(const char *name)
    {
        return test::testHome() + QLatin1Char('/') + QLatin1String(name);
    }

private:
    mode_t m_previous = 0;
};

TEST_F(PrivateFilesTest, preparedFilesAreTheOwnersAloneAndNeverWider)
{
    const struct
    {
        const char *name;
        // The other cases chmod an existing file to this mode before it is prepared.
        int existingMode; // -1: missing
        // 0400 stays 0400, so preparing only removes rights and never adds write.
        unsigned expected;
    } cases[] = {
        { "missing", -1, 0600 },
        { "left open", 0644, 0600 },
        { "open to all", 0666, 0600 },
        { "made read-only by the owner", 0400, 0400 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = inHome(c.name);
        if (c.existingMode >= 0) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("kept");
            file.close();
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode_t(c.existingMode)), 0);
        }
        QString error;
        EXPECT_TRUE(PrivateFiles::prepareFile(path, &error)) << error.toStdString();
        EXPECT_EQ(modeOf(path), c.expected);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // A missing file is created empty, and an existing file keeps its contents.
        EXPECT_EQ(file.readAll(), QByteArray(c.existingMode >= 0 ? "kept" : ""));
    }
    QString error;
    // The test home is a folder, so preparing it as a file fails and fills in the error text.
    EXPECT_FALSE(PrivateFiles::prepareFile(test::testHome(), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(PrivateFilesTest, savedFilesAreTheOwnersAloneWhateverTheyReplace)
{
    const QString path = inHome("store.db");
    for (const bool replacesAnOpenFile : { false, true }) {
        if (replacesAnOpenFile) {
            // On the second pass, the file left by the first commit is widened to 0644 before it
            // is replaced.
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
        }
        PrivateSaveFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("data");
        ASSERT_TRUE(file.commit());
        EXPECT_EQ(modeOf(path), 0600u) << replacesAnOpenFile;
    }
    // Exactly one entry remains, so no temporary sibling of store.db survives a commit.
    EXPECT_EQ(QDir(test::testHome()).entryList({ QStringLiteral("store.db*") }, QDir::Files),
              QStringList { QStringLiteral("store.db") });
}

TEST_F(PrivateFilesTest, foldersAreNarrowedUpToTheProgramsOwnButNoFurther)
{
    const QString cacheHome = QDir::cleanPath(Paths::caches() + QStringLiteral("/.."));
    // Made under umask 022, both caches and its parent start at 0755.
    ASSERT_TRUE(QDir().mkpath(Paths::caches())); // the umask's 0755, as an earlier version left it
    const QString images = Paths::caches() + QStringLiteral("/images/small");
    ASSERT_TRUE(PrivateFiles::makeFolder(images));
    EXPECT_EQ(modeOf(images), 0700u);
    EXPECT_EQ(modeOf(Paths::caches() + QStringLiteral("/images")), 0700u);
    EXPECT_EQ(modeOf(Paths::caches()), 0700u);
    EXPECT_EQ(modeOf(cacheHome), 0755u); // the user's ~/.cache is not ours to change

    // Elsewhere only the folder asked for.
    const QString chosen = inHome("chosen/sub");
    ASSERT_TRUE(QDir().mkpath(chosen));
    ASSERT_TRUE(PrivateFiles::makeFolder(chosen));
    EXPECT_EQ(modeOf(chosen), 0700u);
    // The parent of chosen keeps its 0755.
    EXPECT_EQ(modeOf(inHome("chosen")), 0755u);
}

} // namespace
