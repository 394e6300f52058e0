#pragma once

#include "support/logging/DDLog.h"
#include "tests/common/CapturingLogger.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <mutex>
#include <vector>

namespace tavik::test {

// Leaves no logger installed behind it, whatever the test did.
class LoggingTest : public testing::Test
{
protected:
    void TearDown() override
    {
        DDLog::removeAllLoggers();
        DDLog::flushLog();
    }
};

inline QString readTextFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

} // namespace tavik::test
