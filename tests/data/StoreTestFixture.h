#pragma once

#include "data/store/SQLiteWrapper.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "support/crypto/CryptoHashing.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <gtest/gtest.h>

namespace tavik::test {

// Every test starts without an account and without a database connection,
// also when all tests share one process: the defaults and the wrapper are
// process-wide, while each test has its own home.
class StoreTest : public testing::Test
{
protected:
    void SetUp() override
    {
        setAccount(QString(), QString());
        UserDefaults::standardUserDefaults().removeObject(QStringLiteral("offlineQueueKey"));
        SQLiteWrapper::resetSharedManagerForTests();
    }
    void TearDown() override { SQLiteWrapper::resetSharedManagerForTests(); }

    // Null values remove the default.
    static void setAccount(const QString &googleIDHash, const QString &googleID)
    {
        auto &defaults = UserDefaults::standardUserDefaults();
        defaults.setObject(QStringLiteral("googleIDHash"),
                           googleIDHash.isNull() ? QVariant() : QVariant(googleIDHash));
        defaults.setObject(QStringLiteral("googleID"),
                           googleID.isNull() ? QVariant() : QVariant(googleID));
    }

    static SQLiteWrapper &db() { return SQLiteWrapper::sharedManager(); }

    static QString single(const QString &sql, const QVariantList &parameters = {})
    {
        const EGODatabaseResult result = db().executeQuery(sql, parameters);
        return result.count() == 0 ? QString() : result.rowAtIndex(0).stringForColumnIndex(0);
    }

    // Every file below `folder`, relative to it.
    static QStringList filesBelow(const QString &folder)
    {
        QStringList files;
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(QDir(folder).relativeFilePath(it.next()));
        files.sort();
        return files;
    }
};

} // namespace tavik::test
