#include "support/http/Endpoints.h"

#include "platform/UserDefaults.h"
#include "support/http/UrlOrigin.h"
#include "support/logging/DDLog.h"
#include "support/logging/Redact.h"

#include <QHostAddress>
#include <QMutex>
#include <QReadWriteLock>
#include <QSet>
#include <optional>

namespace {
const int ddLogLevel = tavik::LOG_LEVEL_INFO;
}

namespace tavik {

namespace {

// A refused override is read on every request; say so once per value. The
// value itself may hold a password ("https://user:secret@host"), so the log
// shows it redacted.
void warnRefused(const QString &source, const QString &value)
{
    // Never destroyed: registry workers may still ask for an endpoint while
    // the statics are torn down at exit.
    static auto *mutex = new QMutex;
    static auto *warned = new QSet<QString>;
    QMutexLocker locker(mutex);
    if (warned->contains(source + value))
        return;
    warned->insert(source + value);
    DDLogWarn(QStringLiteral("Endpoint override %1=\"%2\" refused: only https, or http to a "
                             "loopback address, without user name or password, is accepted")
                  .arg(source, redactUrlForLog(QUrl(value.trimmed()))));
}

// Never destroyed, like the set above.
struct Registry
{
    QReadWriteLock lock;
    QList<Endpoints::Definition> definitions;
};

Registry &registry()
{
    static auto *instance = new Registry;
    return *instance;
}

std::optional<Endpoints::Definition> registeredDefinition(const QString &name)
{
    Registry &known = registry();
    QReadLocker locker(&known.lock);
    for (const Endpoints::Definition &entry : std::as_const(known.definitions)) {
        if (entry.name == name)
            return entry;
    }
    return std::nullopt;
}

} // namespace

void Endpoints::registerEndpoint(const Definition &definition)
{
    Registry &known = registry();
    QWriteLocker locker(&known.lock);
    for (Definition &entry : known.definitions) {
        if (entry.name == definition.name) {
            entry = definition;
            return;
        }
    }
    known.definitions.append(definition);
}

QList<Endpoints::Definition> Endpoints::definitions()
{
    Registry &known = registry();
    QReadLocker locker(&known.lock);
    return known.definitions;
}

QString Endpoints::environmentVariable(const QString &name)
{
    return QStringLiteral("TAVIK_ENDPOINT_") + name.toUpper();
}

QString Endpoints::userDefaultsKey(const QString &name)
{
    return QStringLiteral("endpoint.") + name;
}

bool Endpoints::isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool Endpoints::isSecureOrLoopback(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https")
        || (scheme == QLatin1String("http") && isLoopbackHost(url.host()));
}

QUrl Endpoints::acceptableOverride(const QString &value)
{
    const QUrl url(value.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()
        || !isSecureOrLoopback(url))
        return {};
    return UrlOrigin::originOf(url);
}

QUrl Endpoints::configuredOverride(const QString &name)
{
    const QString variable = environmentVariable(name);
    const QString fromEnvironment = qEnvironmentVariable(variable.toLatin1().constData());
    if (!fromEnvironment.isEmpty()) {
        if (const QUrl url = acceptableOverride(fromEnvironment); !url.isEmpty())
            return url;
        warnRefused(variable, fromEnvironment);
    }
    const QString key = userDefaultsKey(name);
    const QString fromDefaults = UserDefaults::standardUserDefaults().stringForKey(key);
    if (!fromDefaults.isEmpty()) {
        if (const QUrl url = acceptableOverride(fromDefaults); !url.isEmpty())
            return url;
        warnRefused(key, fromDefaults);
    }
    return {};
}

bool Endpoints::hasOverride(const QString &name)
{
    return !configuredOverride(name).isEmpty();
}

QUrl Endpoints::baseUrl(const QString &name)
{
    const std::optional<Definition> found = registeredDefinition(name);
    if (!found)
        return {};

    if (const QUrl url = configuredOverride(name); !url.isEmpty())
        return url;
    return UrlOrigin::originOf(QUrl(found->defaultUrl));
}

QUrl Endpoints::url(const QString &name, const QString &pathAndQuery)
{
    const QUrl base = baseUrl(name);
    if (base.isEmpty())
        return {};
    QString text = base.toString(QUrl::FullyEncoded);
    if (!pathAndQuery.startsWith(QLatin1Char('/')))
        text += QLatin1Char('/');
    return QUrl(text + pathAndQuery, QUrl::TolerantMode);
}

bool Endpoints::matches(const QString &name, const QUrl &url)
{
    const QUrl base = baseUrl(name);
    return !base.isEmpty() && UrlOrigin::isSameOrigin(url, base);
}

bool Endpoints::isConfiguredEndpoint(const QUrl &url)
{
    const QList<Definition> known = definitions();
    return std::any_of(known.cbegin(), known.cend(),
                       [&](const Definition &entry) { return matches(entry.name, url); });
}

bool Endpoints::isSignedEndpoint(const QUrl &url)
{
    const QList<Definition> known = definitions();
    return std::any_of(known.cbegin(), known.cend(), [&](const Definition &entry) {
        return entry.isSigned && matches(entry.name, url);
    });
}

} // namespace tavik
