#pragma once

#include "data/store/SQLiteWrapper.h"
#include "platform/UserDefaults.h"
#include "tests/data/ReaderClientFixture.h"

namespace tavik::test {

// A signed-out client against a scripted loopback service, with a fresh
// store of the test's own account.
class ReaderStoreTest : public ReaderClientTest
{
protected:
    void SetUp() override
    {
        ReaderClientTest::SetUp();
        SQLiteWrapper::resetSharedManagerForTests();
        UserDefaults::standardUserDefaults().setString(
            QStringLiteral("googleIDHash"), QStringLiteral("0123456789ABCDEF0123456789ABCDEF"));
    }
    void TearDown() override
    {
        SQLiteWrapper::resetSharedManagerForTests();
        ReaderClientTest::TearDown();
    }

    // The client as the marking classes hold it; the fixture owns it.
    std::shared_ptr<GoogleConnector> connector()
    {
        return std::shared_ptr<GoogleConnector>(&m_connector, [](GoogleConnector *) {});
    }
};

} // namespace tavik::test
