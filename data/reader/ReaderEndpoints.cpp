#include "data/reader/ReaderEndpoints.h"

#include "support/http/Endpoints.h"

#include <mutex>

namespace tavik {

const QString ReaderEndpoints::Reader = QStringLiteral("reader");
const QString ReaderEndpoints::Atom = QStringLiteral("atom");
const QString ReaderEndpoints::Shortener = QStringLiteral("shortener");
const QString ReaderEndpoints::AccountLogin = QStringLiteral("accountLogin");

void ReaderEndpoints::registerEndpoints()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Endpoints::registerEndpoint({ Reader, QStringLiteral("https://www.google.com"), true });
        // The Atom stream takes the old, empty login header, never the token.
        Endpoints::registerEndpoint({ Atom, QStringLiteral("https://www.google.com"), false });
        Endpoints::registerEndpoint(
            { Shortener, QStringLiteral("https://www.googleapis.com"), true });
        // The password sign-in sends the password itself, not a token.
        Endpoints::registerEndpoint(
            { AccountLogin, QStringLiteral("https://www.google.com"), false });
    });
}

} // namespace tavik
