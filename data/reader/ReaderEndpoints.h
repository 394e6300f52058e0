#pragma once

#include <QString>

namespace tavik {

// The reader client's endpoints in the program's endpoint registry: the
// reader service and its URL shortener (signed), the Atom stream and the
// account login (never signed). Registered once, at the first use of any
// reader request, so that their overrides (TAVIK_ENDPOINT_READER, ...)
// apply as to every other endpoint.
class ReaderEndpoints
{
public:
    ReaderEndpoints() = delete;

    static const QString Reader; // "reader"
    static const QString Atom; // "atom"
    static const QString Shortener; // "shortener"
    static const QString AccountLogin; // "accountLogin"

    // Once per process, whoever asks first; cheap afterwards.
    static void registerEndpoints();
};

} // namespace tavik
