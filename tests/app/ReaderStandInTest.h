#pragma once

#include "data/store/SQLiteWrapper.h"
#include "platform/UserDefaults.h"
#include "support/crypto/Keychain.h"
#include "tools/ReaderService.h"

#include <QByteArray>
#include <gtest/gtest.h>

namespace tavik::test {

// A window test against the stand-in reader service on loopback: every
// reader endpoint points at it, over an in-memory keychain, empty defaults
// and a fresh store. A fixture ends its window before calling TearDown.
class ReaderStandInTest : public testing::Test
{
protected:
    static constexpr const char *EndpointVariables[] = {
        "TAVIK_ENDPOINT_READER",        "TAVIK_ENDPOINT_ATOM",         "TAVIK_ENDPOINT_SHORTENER",
        "TAVIK_ENDPOINT_OAUTHACCOUNTS", "TAVIK_ENDPOINT_ACCOUNTLOGIN", "TAVIK_ENDPOINT_OAUTHAPI",
    };

    void SetUp() override
    {
        Keychain::useMemoryBackend(true);
        UserDefaults::resetStandardUserDefaultsForTests();
        SQLiteWrapper::resetSharedManagerForTests();
        ASSERT_TRUE(m_service.start());
        const QByteArray origin = "http://127.0.0.1:" + QByteArray::number(m_service.port());
        for (const char *name : EndpointVariables)
            qputenv(name, origin);
    }

    void TearDown() override
    {
        m_service.stop();
        for (const char *name : EndpointVariables)
            qunsetenv(name);
        SQLiteWrapper::resetSharedManagerForTests();
    }

    ReaderService m_service;
};

} // namespace tavik::test
