/*
 * Tests Paths::makeOwnerOnlyPath. It creates missing folders as owner-only, leaves the permissions
 * of folders that existed alone, succeeds again over an existing tree, and fails with an errno
 * when a file is in the way.
 */
#include "platform/Paths.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <gtest/gtest.h>

using tavik::Paths;

namespace {

constexpr QFileDevice::Permissions OwnerOnly
    = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
// Owner, group and others; Qt's "user" bits repeat the owner's.
constexpr int EveryoneMask = 0x7077;

QFileDevice::Permissions permissionsOf(const QString &path)
{
    // Qt repeats the owner's rights in its user bits. An owner-only folder read as 0x7700
    // therefore masks to 0x7000, which equals OwnerOnly.
    return QFile::permissions(path) & EveryoneMask;
}

} // namespace

TEST(Paths, makeOwnerOnlyPathClosesEveryFolderItMakesAndNoneThatExisted)
{
    const QString root = tavik::test::testHome() + QStringLiteral("/shared");
    ASSERT_TRUE(QDir().mkpath(root));
    const QFileDevice::Permissions shared = QFileDevice::ReadOwner | QFileDevice::WriteOwner
        | QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::ExeGroup;
    ASSERT_TRUE(QFile::setPermissions(root, shared));

    int error = -1;
    ASSERT_TRUE(Paths::makeOwnerOnlyPath(root + QStringLiteral("/a/b/c/"), &error));
    // root existed with group read and execute, and it must keep them.
    EXPECT_EQ(permissionsOf(root), shared);
    for (const char *made : { "/a", "/a/b", "/a/b/c" })
        EXPECT_EQ(permissionsOf(root + QLatin1String(made)), OwnerOnly) << made;
    // Once more over what is there now.
    EXPECT_TRUE(Paths::makeOwnerOnlyPath(root + QStringLiteral("/a/b/c")));
}

TEST(Paths, makeOwnerOnlyPathFailsWhereAFileIsInTheWay)
{
    const QString file = tavik::test::testHome() + QStringLiteral("/plain");
    QFile(file).open(QIODevice::WriteOnly);
    int error = 0;
    EXPECT_FALSE(Paths::makeOwnerOnlyPath(file, &error));
    // When the path itself is a file, the error is ENOTDIR; below a file, the test only requires
    // some nonzero code.
    EXPECT_EQ(error, ENOTDIR);
    EXPECT_FALSE(Paths::makeOwnerOnlyPath(file + QStringLiteral("/below"), &error));
    EXPECT_NE(error, 0);
}
