#include "support/http/Endpoints.h"

#include "platform/UserDefaults.h"
#include "support/http/UrlOrigin.h"
#include "support/logging/DDLog.h"
#include "support/logging/Redact.h"

#include <QHostAddress>
#include <QMutex>
#include <QSet>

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

} // namespace

namespace {

QMutex &addedMutex()
{
    static auto *mutex = new QMutex;
    return *mutex;
}

// Never destroyed, like the refusal log above.
QList<Endpoints::Definition> &addedDefinitions()
{
    static auto *added = new QList<Endpoints::Definition>;
    return *added;
}

const QList<Endpoints::Definition> &builtInDefinitions()
{
    static const QList<Endpoints::Definition> table {
        { QStringLiteral("reader"), QStringLiteral("https://www.google.com") },
        { QStringLiteral("atom"), QStringLiteral("https://www.google.com") },
        { QStringLiteral("shortener"), QStringLiteral("https://www.googleapis.com") },
        { QStringLiteral("accountLogin"), QStringLiteral("https://www.google.com") },
        { QStringLiteral("oauthAccounts"), QStringLiteral("https://accounts.google.com") },
        { QStringLiteral("oauthApi"), QStringLiteral("https://www.googleapis.com") },
    };
    return table;
}

} // namespace

QList<Endpoints::Definition> Endpoints::definitions()
{
    QList<Definition> all = builtInDefinitions();
    QMutexLocker locker(&addedMutex());
    all.append(addedDefinitions());
    return all;
}

void Endpoints::addDefinitions(const QList<Definition> &definitions)
{
    const QList<Definition> known = Endpoints::definitions();
    QMutexLocker locker(&addedMutex());
    QList<Definition> &added = addedDefinitions();
    for (const Definition &definition : definitions) {
        const auto isSame = [&](const Definition &entry) { return entry.name == definition.name; };
        if (std::none_of(known.cbegin(), known.cend(), isSame)
            && std::none_of(added.cbegin(), added.cend(), isSame))
            added.append(definition);
    }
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
    const QList<Definition> all = definitions();
    const auto found = std::find_if(all.cbegin(), all.cend(),
                                    [&](const Definition &entry) { return entry.name == name; });
    if (found == all.cend())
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
    const QList<Definition> all = definitions();
    return std::any_of(all.cbegin(), all.cend(),
                       [&](const Definition &entry) { return matches(entry.name, url); });
}

} // namespace tavik
