#pragma once

#include <QString>

namespace tavik {

// Which certificate authorities the transport trusts: always the system's,
// plus one optional file of extra ones (a company proxy's CA, or the demo
// service's own). Certificate checks are never switched off.
class TlsTrust
{
public:
    // Environment variable and user default naming the extra CA file (PEM).
    static const char *const ExtraCAFileEnvironment; // "TAVIK_EXTRA_CA_FILE"
    static const QString ExtraCAFileKey; // "extraCAFile"

    // The environment wins over the user default so that tests and the demo
    // can point at their own CA without touching the user's settings. Empty
    // when neither is set.
    static QString extraCAFile();

    // Installs the verification settings on a libcurl easy handle.
    static void configure(void *curlHandle);
};

} // namespace tavik
