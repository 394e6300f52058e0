#pragma once

namespace tavik {

// What a test server keeps between requests. The plain server keeps
// nothing; a service built on it (the OAuth provider, the stand-in reader
// service) derives its own state and its route handlers cast to it.
// Handlers run one at a time on the server's thread and TestHttpServer
// serialises every other access (withState), so states need no lock.
class TestServerState
{
public:
    virtual ~TestServerState() = default;
};

} // namespace tavik
