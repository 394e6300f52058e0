#pragma once

#include <QList>
#include <QString>
#include <QUrl>

namespace tavik {

// Where every outside service lives. Each endpoint has a name and a default
// address; only its scheme, host and port are configurable:
//   environment TAVIK_ENDPOINT_<NAME in upper case>  (tests, the demo)
//   user default "endpoint.<name>"
//   the default of the table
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
    };

    // The known endpoints and their defaults: the table's, then those the
    // subsystems above added.
    static QList<Definition> definitions();

    // Makes further endpoints known (a subsystem's own services); a name
    // that is known already keeps its first definition. Safe on any thread.
    static void addDefinitions(const QList<Definition> &definitions);

    // "scheme://host[:port]" of the named endpoint; empty for an unknown name.
    static QUrl baseUrl(const QString &name);

    // The endpoint's base followed by `pathAndQuery` (which should start
    // with "/" and be percent-encoded already).
    static QUrl url(const QString &name, const QString &pathAndQuery);

    // Whether `url` goes to the named endpoint: same scheme, host and
    // effective port.
    static bool matches(const QString &name, const QUrl &url);

    // Whether `url` goes to any configured endpoint.
    static bool isConfiguredEndpoint(const QUrl &url);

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
