/*
 * Drives the desktop's GlobalShortcuts portal over D-Bus. Each portal call is a request whose
 * result comes later as a Response signal on a request path. request() stores the handler under
 * the path predicted from the handle token, and response() takes it out. Start-up runs Register,
 * then a version Get used as a presence probe, then CreateSession, and then either ListShortcuts
 * or a restoring BindShortcuts. Incoming Response, Activated and ShortcutsChanged messages are
 * read on a one-at-a-time queue and applied on the main thread in arrival order. report() mirrors
 * the trigger description into the user defaults under ShortcutId and emits bindingChanged only
 * when the description changes.
 */
#include "app/desktop/GlobalHotKey.h"

#include "app/core/ShortcutTrigger.h"
#include "platform/MainThread.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace tavik {

const QString GlobalHotKey::ShortcutId = QStringLiteral("hotKeyTavikOpenClose");
const QString GlobalHotKey::PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString GlobalHotKey::PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString GlobalHotKey::PortalInterface
    = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

namespace {

const QString RequestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString SessionInterface = QStringLiteral("org.freedesktop.portal.Session");
// The name the desktop entry is installed under.
const QString ApplicationId = QStringLiteral("org.tavik.Tavik");

QString pathOf(const QVariant &value)
{
    // Portals answer the session handle as an object path or as a string.
    if (value.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
}

// Any other content gives an empty list. readThrough() has already turned a shortcut list into
// this type.
QList<PortalShortcut> shortcutsOf(const QVariant &value)
{
    return value.value<QList<PortalShortcut>>();
}

const QString TriggerDescription = QStringLiteral("trigger_description");

// The desktop's words for the trigger are shown in a label and stored in
// the preferences: a portal gone wrong must fill neither, nor make the
// window's thread compare, lay out or write them.
QString boundedDescription(const QString &description)
{
    // Example with the limit of 256: a 300-unit description keeps 255 units. If unit 254 is a high
    // surrogate, only 254 are kept, so a surrogate pair is not split. The ellipsis then makes 256
    // or 255 units.
    if (description.size() <= GlobalHotKey::DescriptionLimit)
        return description;
    qsizetype kept = GlobalHotKey::DescriptionLimit - 1;
    if (description.at(kept - 1).isHighSurrogate())
        --kept;
    return description.left(kept) + QChar(0x2026);
}

// What the program keeps of each shortcut: its id and its trigger's
// description, within the bound.
QList<PortalShortcut> keptShortcuts(const QList<PortalShortcut> &shortcuts)
{
    // Only trigger_description survives. Any other property the portal sent is dropped here.
    QList<PortalShortcut> kept;
    for (const PortalShortcut &shortcut : shortcuts) {
        QVariantMap properties;
        if (shortcut.properties.contains(TriggerDescription))
            properties.insert(
                TriggerDescription,
                boundedDescription(shortcut.properties.value(TriggerDescription).toString()));
        kept.append({ shortcut.id, properties });
    }
    return kept;
}

// A portal argument read to the end: the bus hands maps and lists over
// unread, and reading one converts all it holds, whatever its size. Maps
// become QVariantMap, shortcut lists what the program keeps of them.
QVariant readThrough(const QVariant &value)
{
    // Plain values such as strings, integers and object paths pass through unchanged.
    if (value.metaType() != QMetaType::fromType<QDBusArgument>())
        return value;
    const QDBusArgument argument = value.value<QDBusArgument>();
    const QString signature = argument.currentSignature();
    // Shortcut lists are cut to what the program keeps. Maps are converted and their entries read
    // through in turn, so nested maps are converted too.
    if (signature == QLatin1String("a(sa{sv})"))
        return QVariant::fromValue(keptShortcuts(qdbus_cast<QList<PortalShortcut>>(argument)));
    if (signature == QLatin1String("a{sv}")) {
        QVariantMap map = qdbus_cast<QVariantMap>(argument);
        for (QVariant &entry : map)
            entry = readThrough(entry);
        return map;
    }
    // Any other unread argument becomes an invalid QVariant, so later toString() or toMap() calls
    // on it give empty values.
    return QVariant();
}

} // namespace

QDBusArgument &operator<<(QDBusArgument &argument, const PortalShortcut &shortcut)
{
    // Written and read as the (sa{sv}) structure the portal uses for one shortcut.
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

void GlobalHotKey::registerTypes()
{
    // Both the element and the list are registered, so QVariant::fromValue(shortcuts) in bind()
    // and qdbus_cast in readThrough() can marshal them.
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
}

GlobalHotKey::GlobalHotKey(QDBusConnection bus, std::function<void()> pressed, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_pressed(std::move(pressed))
{
    // With no bus, the state is Absent at once and no availabilityChanged is emitted, because
    // setState() is bypassed.
    if (!m_bus.isConnected()) {
        m_state = State::Absent;
        return;
    }
    registerTypes();
    // Every request's answer comes on a path of its own; one subscription
    // hears them all, before any request can be answered.
    m_bus.connect(PortalService, QString(), RequestInterface, QStringLiteral("Response"), this,
                  SLOT(response(QDBusMessage)));
    m_bus.connect(PortalService, PortalPath, PortalInterface, QStringLiteral("Activated"), this,
                  SLOT(activated(QDBusMessage)));
    m_bus.connect(PortalService, PortalPath, PortalInterface, QStringLiteral("ShortcutsChanged"),
                  this, SLOT(shortcutsChanged(QDBusMessage)));

    // A program outside a sandbox names itself first, so that the desktop
    // keeps its binding under the program's name; older portals have no
    // registry, which changes nothing.
    QDBusMessage registration = QDBusMessage::createMethodCall(
        PortalService, PortalPath, QStringLiteral("org.freedesktop.host.portal.Registry"),
        QStringLiteral("Register"));
    registration.setArguments({ ApplicationId, QVariantMap() });
    // Sent without waiting for its answer. A failure here does not stop the steps that follow.
    m_bus.asyncCall(registration);

    QDBusMessage version = QDBusMessage::createMethodCall(
        PortalService, PortalPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    version.setArguments({ PortalInterface, QStringLiteral("version") });
    // Only whether this Get errors is used: its value is never read.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(version), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        if (w->isError()) {
            setState(State::Absent);
            return;
        }
        createSession(
            [this](const QString &session) {
                // The first session becomes the live one directly, without the pending step that
                // later recordings go through.
                m_session = session;
                setState(State::Ready);
                // Bound before: the portal restores its binding, usually
                // without asking. Never bound: nothing is asked at start.
                if (UserDefaults::standardUserDefaults().stringForKey(ShortcutId).isEmpty())
                    listShortcuts();
                else
                    bind(m_session, QString());
            },
            [this] { setState(State::Absent); });
    });
}

GlobalHotKey::~GlobalHotKey()
{
    // Both sessions are closed. closeSession() skips the empty ones.
    closeSession(m_pendingSession);
    closeSession(m_session);
}

void GlobalHotKey::setState(State state)
{
    // Setting the same state again emits nothing.
    if (m_state == state)
        return;
    m_state = state;
    emit availabilityChanged();
}

QString GlobalHotKey::freshToken()
{
    // Gives "tavik1", "tavik2" and so on. Request and session tokens share this one counter, so no
    // two are alike within this object's life.
    return QStringLiteral("tavik%1").arg(++m_tokens);
}

QString GlobalHotKey::portalObjectPath(const QString &kind, const QString &token) const
{
    // Example: a base service ":1.42" becomes "1_42", which gives
    // "/org/freedesktop/portal/desktop/request/1_42/tavik3" for the request kind.
    QString sender = m_bus.baseService();
    sender.remove(0, sender.startsWith(QLatin1Char(':')) ? 1 : 0);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return PortalPath + QLatin1Char('/') + kind + QLatin1Char('/') + sender + QLatin1Char('/')
        + token;
}

void GlobalHotKey::request(const QString &method, QVariantList arguments, QVariantMap options,
                           Handler handler)
{
    const QString token = freshToken();
    options.insert(QStringLiteral("handle_token"), token);
    arguments.append(options);
    const QString predicted = portalObjectPath(QStringLiteral("request"), token);
    // The handler is stored before the call is sent, so a Response that arrives ahead of the
    // method reply still finds it.
    m_requests.insert(predicted, handler);
    QDBusMessage call
        = QDBusMessage::createMethodCall(PortalService, PortalPath, PortalInterface, method);
    call.setArguments(arguments);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, predicted](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                QDBusPendingReply<QDBusObjectPath> reply = *w;
                // A failed call never gets a Response, so the handler is run here with code 2 and
                // removed.
                if (reply.isError()) {
                    if (const Handler handler = m_requests.take(predicted))
                        handler(2, {});
                    return;
                }
                // Portals older than the handle token answer on a path of
                // their own choosing.
                const QString handle = reply.value().path();
                // The handler is moved only while it is still waiting. If its Response has already
                // been handled, nothing is stored again.
                if (handle != predicted && m_requests.contains(predicted))
                    m_requests.insert(handle, m_requests.take(predicted));
            });
}

void GlobalHotKey::readInOrder(const QDBusMessage &message,
                               std::function<void(const QVariantList &arguments)> apply)
{
    // m_reading was built with one, so messages are read one at a time and in the order they
    // arrived. Large payloads are converted off the main thread, and the results are posted back
    // to it.
    m_reading.addOperation([this, message, apply = std::move(apply)](const Operation &) {
        QVariantList arguments;
        for (const QVariant &argument : message.arguments())
            arguments.append(readThrough(argument));
        MainThread::post(this, [apply, arguments] { apply(arguments); });
    });
}

void GlobalHotKey::response(const QDBusMessage &message)
{
    // take() removes the handler, so a second Response on the same path is ignored, and so are
    // paths this object never asked on.
    const Handler handler = m_requests.take(message.path());
    if (!handler)
        return;
    readInOrder(message, [handler](const QVariantList &arguments) {
        // Response carries a code and a results map. A message with fewer than two arguments never
        // reaches the handler.
        if (arguments.size() >= 2)
            handler(arguments.at(0).toUInt(), arguments.at(1).toMap());
    });
}

void GlobalHotKey::createSession(std::function<void(const QString &session)> then,
                                 std::function<void()> failed)
{
    const QString sessionToken = freshToken();
    request(QStringLiteral("CreateSession"), {},
            { { QStringLiteral("session_handle_token"), sessionToken } },
            [then, failed](uint code, const QVariantMap &results) {
                const QString session = pathOf(results.value(QStringLiteral("session_handle")));
                // A nonzero code or a missing handle counts as failure. requestBinding() passes no
                // failed callback, so a failure there is silent.
                if (code != 0 || session.isEmpty()) {
                    if (failed)
                        failed();
                    return;
                }
                then(session);
            });
}

void GlobalHotKey::bind(const QString &session, const QString &preferredTrigger)
{
    QVariantMap properties { { QStringLiteral("description"),
                               QCoreApplication::translate("GlobalHotKey",
                                                           "Show or hide the Tavik window") } };
    // With an empty trigger the key is left out, as in the start-up restore, where the desktop
    // keeps what it had.
    if (!preferredTrigger.isEmpty())
        properties.insert(QStringLiteral("preferred_trigger"), preferredTrigger);
    const QList<PortalShortcut> shortcuts { { ShortcutId, properties } };
    // The last argument is the parent window identifier, left empty.
    request(QStringLiteral("BindShortcuts"),
            { QVariant::fromValue(QDBusObjectPath(session)), QVariant::fromValue(shortcuts),
              QString() },
            {}, [this, session](uint code, const QVariantMap &results) {
                // Three cases: the pending session's answer, which replaces the live one only on
                // success; the live session's answer, reported on success; and a stale session's
                // answer, which is ignored.
                if (session == m_pendingSession) {
                    m_pendingSession.clear();
                    // Cancelled by the user or failed: the live binding
                    // stays what it was.
                    if (code != 0) {
                        closeSession(session);
                        return;
                    }
                    // The old live session is closed only after the new binding is confirmed.
                    closeSession(m_session);
                    m_session = session;
                } else if (session != m_session || code != 0) {
                    // A later recording took this one's place.
                    return;
                }
                report(shortcutsOf(results.value(QStringLiteral("shortcuts"))));
            });
}

void GlobalHotKey::listShortcuts()
{
    request(QStringLiteral("ListShortcuts"), { QVariant::fromValue(QDBusObjectPath(m_session)) },
            {}, [this](uint code, const QVariantMap &results) {
                // A failed listing leaves both the stored description and the binding unchanged.
                if (code == 0)
                    report(shortcutsOf(results.value(QStringLiteral("shortcuts"))));
            });
}

void GlobalHotKey::closeSession(const QString &session)
{
    // Nothing to close without a handle or a connection.
    if (session.isEmpty() || !m_bus.isConnected())
        return;
    m_bus.asyncCall(QDBusMessage::createMethodCall(PortalService, session, SessionInterface,
                                                   QStringLiteral("Close")));
}

void GlobalHotKey::requestBinding(QKeyCombination preferred)
{
    // Ignored while the portal is still being asked about or is absent.
    if (m_state != State::Ready)
        return;
    // A session binds once: a new binding is asked for in a new session,
    // beside the live one. A recording made while the desktop still asks
    // about the last one takes its place.
    closeSession(m_pendingSession);
    m_pendingSession.clear();
    // Example: two quick recordings raise the counter to 2. When the session made for recording 1
    // arrives, 1 does not equal 2, so that session is closed.
    const int recording = ++m_recordings;
    const QString trigger = ShortcutTrigger::preferredTrigger(preferred);
    createSession(
        [this, recording, trigger](const QString &session) {
            if (recording != m_recordings) {
                closeSession(session);
                return;
            }
            m_pendingSession = session;
            bind(session, trigger);
        },
        {});
}

void GlobalHotKey::report(const QList<PortalShortcut> &shortcuts)
{
    // If several entries have ShortcutId, the last one wins. If none does, the description is
    // empty and the stored key is removed.
    QString description;
    for (const PortalShortcut &shortcut : shortcuts) {
        if (shortcut.id == ShortcutId)
            description = shortcut.properties.value(TriggerDescription).toString();
    }
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    if (description.isEmpty())
        defaults.removeObject(ShortcutId);
    else
        defaults.setString(ShortcutId, description);
    // The defaults are written on every report, but the signal is emitted only when the
    // description changes.
    if (description == m_binding)
        return;
    m_binding = description;
    emit bindingChanged(m_binding);
}

void GlobalHotKey::activated(const QDBusMessage &message)
{
    // In order with the answers that name the live session.
    readInOrder(message, [this](const QVariantList &arguments) {
        // Ignored until a live session exists.
        if (arguments.size() < 2 || m_session.isEmpty())
            return;
        // Both the session and the shortcut id must match: activations from an older or pending
        // session don't press the key.
        if (pathOf(arguments.at(0)) == m_session && arguments.at(1).toString() == ShortcutId
            && m_pressed)
            m_pressed();
    });
}

void GlobalHotKey::shortcutsChanged(const QDBusMessage &message)
{
    readInOrder(message, [this](const QVariantList &arguments) {
        // Changes reported for any session other than the live one are dropped.
        if (arguments.size() < 2 || m_session.isEmpty() || pathOf(arguments.at(0)) != m_session)
            return;
        report(shortcutsOf(arguments.at(1)));
    });
}

} // namespace tavik
