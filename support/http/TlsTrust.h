#pragma once

#include <QByteArray>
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

    // What the trust currently rests on: the extra CA file's path, size and
    // modification time, empty without one. Connections and TLS sessions
    // made under another key must not be reused.
    static QByteArray trustKey();

    // Installs the verification settings on a libcurl easy handle.
    static void configure(void *curlHandle);
};

} // namespace tavik
