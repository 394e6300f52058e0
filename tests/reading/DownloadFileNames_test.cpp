/*
 * Checks the name helpers that turn a name taken from the network into a safe file in the download
 * folder. sanitizedFileName keeps only the last path component, drops control and
 * direction-override characters and a leading dot, and falls back to "download" when nothing is
 * left. numberedName builds the "-n" alternatives that createExclusively tries one by one until it
 * can make a new file without following a link. destinationForSuggestedName joins the folder with
 * a cleaned suggested name.
 */
#include "reading/DownloadFileNames.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace tavik;

// Backslashes count as separators too, so "..\\..\\evil.exe" keeps only "evil.exe". Names that are
// nothing but dots or end in a separator ("...", "a/") have no usable last part and get
// "download", as the empty string does.
TEST(DownloadFileNames, networkNamesBecomeOneHarmlessName)
{
    const struct
    {
        QString given;
        QString expected;
    } cases[] = {
        { QStringLiteral("episode 12.mp3"), QStringLiteral("episode 12.mp3") },
        { QStringLiteral("../../.config/autostart/x.desktop"), QStringLiteral("x.desktop") },
        { QStringLiteral("/etc/passwd"), QStringLiteral("passwd") },
        { QStringLiteral("..\\..\\evil.exe"), QStringLiteral("evil.exe") },
        { QStringLiteral(".bashrc"), QStringLiteral("bashrc") },
        { QStringLiteral("..."), QStringLiteral("download") },
        { QStringLiteral("a/"), QStringLiteral("download") },
        { QString(), QStringLiteral("download") },
        { QStringLiteral("line\nbreak\r\t\x01name.pdf"), QStringLiteral("linebreakname.pdf") },
        { QStringLiteral("bidi\u202Egpj.exe"), QStringLiteral("bidigpj.exe") },
    };
    // Streaming the given name makes a failing row easy to find.
    for (const auto &c : cases)
        EXPECT_EQ(DownloadFileNames::sanitizedFileName(c.given), c.expected)
            << c.given.toStdString();
}

TEST(DownloadFileNames, longNamesAreCutTo255BytesKeepingTheExtensionAndWholeCharacters)
{
    // Three bytes per character in UTF-8: a cut in the middle of one would
    // leave an invalid name.
    const QString longStem(300, QChar(0x20AC));
    const QString name = DownloadFileNames::sanitizedFileName(longStem + QStringLiteral(".ogg"));
    EXPECT_LE(name.toUtf8().size(), DownloadFileNames::MaximumNameBytes);
    EXPECT_TRUE(name.endsWith(QStringLiteral(".ogg")));
    // Encoding and decoding give back the same string only if no character was cut in half.
    EXPECT_EQ(QString::fromUtf8(name.toUtf8()), name);

    // The name is already at the limit, so "-12" means cutting three more bytes from the stem, not
    // the extension.
    const QString numbered = DownloadFileNames::numberedName(name, 12);
    EXPECT_LE(numbered.toUtf8().size(), DownloadFileNames::MaximumNameBytes);
    EXPECT_TRUE(numbered.endsWith(QStringLiteral("-12.ogg")));
}

TEST(DownloadFileNames, numberedAlternatives)
{
    // Number 0 is the name itself. Only the last extension is split off, so "a.tar.gz" becomes
    // "a.tar-2.gz", and a name with no extension just gets the suffix.
    EXPECT_EQ(DownloadFileNames::numberedName(QStringLiteral("a.mp3"), 0), QStringLiteral("a.mp3"));
    EXPECT_EQ(DownloadFileNames::numberedName(QStringLiteral("a.mp3"), 1),
              QStringLiteral("a-1.mp3"));
    EXPECT_EQ(DownloadFileNames::numberedName(QStringLiteral("a.tar.gz"), 2),
              QStringLiteral("a.tar-2.gz"));
    EXPECT_EQ(DownloadFileNames::numberedName(QStringLiteral("README"), 3),
              QStringLiteral("README-3"));
}

TEST(DownloadFileNames, creationNeverReplacesAFileOrFollowsALink)
{
    const QString folder = test::testHome() + QStringLiteral("/dl");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString wanted = folder + QStringLiteral("/show.mp3");
    {
        QFile existing(wanted);
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("keep");
    }
    // A link planted at the next name must not lead the write elsewhere.
    const QString target = test::testHome() + QStringLiteral("/target");
    // show-1.mp3 becomes a link to a target that does not exist yet, so a write that followed it
    // would create the target.
    ASSERT_TRUE(QFile::link(target, folder + QStringLiteral("/show-1.mp3")));

    QString created;
    const int fd = DownloadFileNames::createExclusively(wanted, &created);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // show.mp3 is taken and show-1.mp3 is a link, so the first free name is show-2.mp3.
    EXPECT_EQ(created, folder + QStringLiteral("/show-2.mp3"));
    EXPECT_FALSE(QFileInfo::exists(target));
    QFile kept(wanted);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("keep"));
    EXPECT_FALSE(QFileInfo(created).permissions()
                 & (QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther));

    // When the folder itself is missing, no numbered name can help, and the result is -1.
    EXPECT_EQ(DownloadFileNames::createExclusively(test::testHome() + QStringLiteral("/no/such/x"),
                                                   &created),
              -1);
}

// Only the row whose current file already ends in .sitx and whose suggestion adds .txt loses the
// .txt. An unrelated .txt name or a different archive name is kept, and a suggested path is cut to
// its last component.
TEST(DownloadFileNames, aMislabelledStuffItArchiveLosesItsTxt)
{
    const QString folder = QStringLiteral("/d");
    const struct
    {
        QString current;
        QString suggested;
        QString expected;
    } cases[] = {
        { QStringLiteral("/files/archive.sitx"), QStringLiteral("archive.sitx.txt"),
          QStringLiteral("/d/archive.sitx") },
        { QStringLiteral("/files/archive.zip"), QStringLiteral("notes.txt"),
          QStringLiteral("/d/notes.txt") },
        { QStringLiteral("/files/archive.sitx"), QStringLiteral("archive.zip"),
          QStringLiteral("/d/archive.zip") },
        { QString(), QStringLiteral("../x.txt"), QStringLiteral("/d/x.txt") },
    };
    for (const auto &c : cases)
        EXPECT_EQ(DownloadFileNames::destinationForSuggestedName(folder, c.current, c.suggested),
                  c.expected)
            << c.suggested.toStdString();
}
