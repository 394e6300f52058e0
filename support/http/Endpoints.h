#pragma once

#include <QList>
#include <QString>
#include <QUrl>

namespace tavik {

// Where every outside service lives: a registry of named endpoints. Each
// subsystem registers its own (the reader client its service, the OAuth 2.0
// classes their provider) with a default address and whether requests to
// it are signed with the bearer token. Only scheme, host and port of an
// endpoint are configurable:
//   environment TAVIK_ENDPOINT_<NAME in upper case>  (tests, the demo)
//   user default "endpoint.<name>"
//   the registered default
// The first one set and acceptable wins. An override must be https, or http
// to a loopback address (127.0.0.0/8, ::1, "localhost"); anything else is
// refused with a warning and the next source applies, so a stray setting
// cannot send a bearer token over plain http to another machine.
class Endpoints
{
public:
    struct Definition
    {
        QString name;
        QString defaultUrl;
        // Requests to it may carry the bearer token.
        bool isSigned = false;
    };

    // Adds an endpoint, or replaces the one of the same name. Safe from any
    // thread; an endpoint must be registered before its URLs are built.
    static void registerEndpoint(const Definition &definition);

    // The registered endpoints, in order of registration.
    static QList<Definition> definitions();

    // "scheme://host[:port]" of the named endpoint; empty for an unknown name.
    static QUrl baseUrl(const QString &name);

    // The endpoint's base followed by `pathAndQuery` (which should start
    // with "/" and be percent-encoded already).
    static QUrl url(const QString &name, const QString &pathAndQuery);

    // Whether `url` goes to the named endpoint: same scheme, host and
    // effective port.
    static bool matches(const QString &name, const QUrl &url);

    // Whether `url` goes to any registered endpoint.
    static bool isConfiguredEndpoint(const QUrl &url);

    // Whether `url` goes to a registered endpoint whose requests are signed.
    static bool isSignedEndpoint(const QUrl &url);

    static QString environmentVariable(const QString &name); // "TAVIK_ENDPOINT_<NAME>"
    static QString userDefaultsKey(const QString &name); // "endpoint.<name>"

    static bool isLoopbackHost(const QString &host);

    // https, or plain http to a loopback address: the only ways a secret
    // (a token, a client secret) may travel.
    static bool isSecureOrLoopback(const QUrl &url);

    // The origin an override names, or an empty URL when it is not an
    // acceptable endpoint address.
    static QUrl acceptableOverride(const QString &value);

    // Whether an acceptable override (environment or user default) is set
    // for the named endpoint, so that its table default does not apply.
    static bool hasOverride(const QString &name);

private:
    // The first acceptable override of the named endpoint, or an empty URL.
    static QUrl configuredOverride(const QString &name);
};

} // namespace tavik
