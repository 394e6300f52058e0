/*
 * Exposes the program's commands on the session bus and forwards a second launch's request to the
 * instance that owns the name. Incoming calls pass enqueue, then admits (limits on count and
 * size), then dispatch. dispatch runs a request at once or queues it until setHandlers and
 * setReady have both been called, and each of those two calls flushes the queue. A subscription
 * holds its slot until the subscribe handler's completion callback fires, which caps how many can
 * be in flight.
 */
#include "app/desktop/DBusInterface.h"

#include "app/core/TavikScriptCommand.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QPointer>

namespace tavik {

namespace {

// How long forward blocks waiting for the running instance.
constexpr int ForwardTimeoutMs = 5000;

const QString SubscribeMethod = QStringLiteral("Subscribe");
const QString NewNoteMethod = QStringLiteral("NewNote");
const QString ReloadMethod = QStringLiteral("Reload");
const QString MarkAllReadMethod = QStringLiteral("MarkAllRead");
const QString ShowMethod = QStringLiteral("Show");

} // namespace

const QString DBusInterface::ServiceName = QStringLiteral("org.tavik.Tavik");
const QString DBusInterface::ObjectPath = QStringLiteral("/org/tavik/Tavik");
const QString DBusInterface::BusyError = QStringLiteral("org.tavik.Tavik.Error.Busy");

namespace {

// The UTF-8 length is only worked out for texts that may fit: a hostile
// argument of megabytes is refused by its UTF-16 length, which never exceeds it.
bool fitsIn(const QString &text, qsizetype bytes)
{
    return text.size() <= bytes && text.toUtf8().size() <= bytes;
}

} // namespace

// The first argument that maps to a command wins: ["--reload", "feed:x"] gives Reload. Arguments
// matching nothing give Show.
DBusInterface::Request DBusInterface::requestForArguments(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        if (argument == QLatin1String("--reload"))
            return { ReloadMethod, {} };
        if (argument == QLatin1String("--mark-all-read"))
            return { MarkAllReadMethod, {} };
        if (!TavikScriptCommand::addressForParameter(argument).isEmpty())
            return { SubscribeMethod, argument };
    }
    return { ShowMethod, {} };
}

DBusInterface::DBusInterface(QDBusConnection connection, QObject *parent)
    : QObject(parent)
    , m_connection(std::move(connection))
{ }

DBusInterface::~DBusInterface()
{
    // Only a successful claim registered anything to undo.
    if (!m_claimed)
        return;
    m_connection.unregisterService(ServiceName);
    m_connection.unregisterObject(ObjectPath);
}

bool DBusInterface::claim()
{
    if (!m_connection.isConnected())
        return false;
    // The object comes first: a request may arrive the moment the name is ours.
    if (!m_connection.registerObject(ObjectPath, this, QDBusConnection::ExportScriptableSlots))
        return false;
    if (!m_connection.registerService(ServiceName)) {
        // Without the name, the exported object is withdrawn so no half-claimed state remains.
        m_connection.unregisterObject(ObjectPath);
        return false;
    }
    m_claimed = true;
    return true;
}

DBusInterface::Forwarded DBusInterface::forward(QDBusConnection connection, const Request &request)
{
    if (!connection.isConnected())
        return Forwarded::NotAnswered;
    QDBusMessage message
        = QDBusMessage::createMethodCall(ServiceName, ObjectPath, ServiceName, request.method);
    // Only these two methods carry an argument.
    if (request.method == SubscribeMethod || request.method == NewNoteMethod)
        message << request.argument;
    // BlockWithGui keeps processing events while the call waits.
    const QDBusMessage reply = connection.call(message, QDBus::BlockWithGui, ForwardTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return Forwarded::Taken;
    // Only the Busy error counts as a refusal; any other error, a timeout included, means no
    // answer.
    return reply.errorName() == BusyError ? Forwarded::Refused : Forwarded::NotAnswered;
}

void DBusInterface::setHandlers(Handlers handlers)
{
    m_handlers = std::move(handlers);
    m_hasHandlers = true;
    flush();
}

void DBusInterface::setReady()
{
    m_ready = true;
    flush();
}

void DBusInterface::flush()
{
    // The queue is emptied before dispatching, so requests that still cannot run are appended
    // afresh instead of being looped over again.
    const QList<Request> pending = std::exchange(m_pending, {});
    for (const Request &request : pending)
        dispatch(request);
}

bool DBusInterface::enqueue(const Request &request)
{
    if (!admits(request))
        return false;
    // The slot is counted when admitted and given back by subscriptionEnded.
    if (request.method == SubscribeMethod)
        ++m_subscriptions;
    return dispatch(request);
}

bool DBusInterface::admits(const Request &request) const
{
    if (request.method == SubscribeMethod)
        return m_subscriptions < MaximumSubscriptions
            && fitsIn(request.argument, MaximumAddressBytes);
    // A second note is refused while one is already queued.
    if (request.method == NewNoteMethod)
        return !m_noteWaiting && fitsIn(request.argument, MaximumNoteBytes);
    return true;
}

bool DBusInterface::dispatch(const Request &request)
{
    if (canRun(request))
        return run(request);
    // One note waits at most: each would open a sheet of its own.
    if (request.method == NewNoteMethod)
        m_noteWaiting = true;
    // A queued request counts as accepted, so the caller gets no refusal.
    m_pending.append(request);
    return true;
}

bool DBusInterface::canRun(const Request &request) const
{
    if (!m_hasHandlers)
        return false;
    // Show needs only the handlers, not readiness.
    return m_ready || request.method == ShowMethod;
}

bool DBusInterface::run(const Request &request)
{
    const auto call = [](const std::function<void()> &handler) {
        if (handler)
            handler();
    };
    if (request.method == SubscribeMethod) {
        // Only the web address the parse makes reaches the service.
        const QString address = TavikScriptCommand::addressForParameter(request.argument);
        // A parameter that maps to no address, or a missing handler, frees the slot at once.
        if (address.isEmpty() || !m_handlers.subscribe) {
            subscriptionEnded();
            return true;
        }
        // The QPointer turns a completion that fires after this object is gone into a no-op.
        m_handlers.subscribe(address, [self = QPointer<DBusInterface>(this)] {
            if (self)
                self->subscriptionEnded();
        });
    } else if (request.method == NewNoteMethod) {
        m_noteWaiting = false;
        if (m_handlers.newNote)
            return m_handlers.newNote(request.argument);
    } else if (request.method == ReloadMethod) {
        call(m_handlers.reload);
    } else if (request.method == MarkAllReadMethod) {
        call(m_handlers.markAllRead);
    } else if (request.method == ShowMethod) {
        call(m_handlers.show);
    }
    return true;
}

void DBusInterface::subscriptionEnded()
{
    // Clamped so the count never goes below zero.
    m_subscriptions = std::max(0, m_subscriptions - 1);
}

void DBusInterface::refuseCall()
{
    // The error is sent only to a caller on the bus; direct calls just return.
    if (calledFromDBus())
        sendErrorReply(BusyError, tr("Tavik cannot take this request now"));
}

void DBusInterface::Subscribe(const QString &url)
{
    if (!enqueue({ SubscribeMethod, url }))
        refuseCall();
}

void DBusInterface::NewNote(const QString &text)
{
    if (!enqueue({ NewNoteMethod, text }))
        refuseCall();
}

void DBusInterface::Reload()
{
    // Reload, MarkAllRead and Show are always admitted and never refused.
    enqueue({ ReloadMethod, {} });
}

void DBusInterface::MarkAllRead()
{
    enqueue({ MarkAllReadMethod, {} });
}

void DBusInterface::Show()
{
    enqueue({ ShowMethod, {} });
}

} // namespace tavik
