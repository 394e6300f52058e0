#include "app/desktop/DBusInterface.h"

#include "app/core/TavikScriptCommand.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace tavik {

namespace {

constexpr int ForwardTimeoutMs = 5000;

const QString SubscribeMethod = QStringLiteral("Subscribe");
const QString NewNoteMethod = QStringLiteral("NewNote");
const QString ReloadMethod = QStringLiteral("Reload");
const QString MarkAllReadMethod = QStringLiteral("MarkAllRead");
const QString ShowMethod = QStringLiteral("Show");

} // namespace

const QString DBusInterface::ServiceName = QStringLiteral("org.tavik.Tavik");
const QString DBusInterface::ObjectPath = QStringLiteral("/org/tavik/Tavik");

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
        m_connection.unregisterObject(ObjectPath);
        return false;
    }
    m_claimed = true;
    return true;
}

bool DBusInterface::forward(QDBusConnection connection, const Request &request)
{
    if (!connection.isConnected())
        return false;
    QDBusMessage message
        = QDBusMessage::createMethodCall(ServiceName, ObjectPath, ServiceName, request.method);
    if (request.method == SubscribeMethod || request.method == NewNoteMethod)
        message << request.argument;
    const QDBusMessage reply = connection.call(message, QDBus::BlockWithGui, ForwardTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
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
    const QList<Request> pending = std::exchange(m_pending, {});
    for (const Request &request : pending)
        enqueue(request);
}

void DBusInterface::enqueue(const Request &request)
{
    if (canRun(request))
        run(request);
    else
        m_pending.append(request);
}

bool DBusInterface::canRun(const Request &request) const
{
    if (!m_hasHandlers)
        return false;
    return m_ready || request.method == ShowMethod;
}

void DBusInterface::run(const Request &request)
{
    const auto call = [](const std::function<void()> &handler) {
        if (handler)
            handler();
    };
    if (request.method == SubscribeMethod) {
        // Only the web address the parse makes reaches the service.
        const QString address = TavikScriptCommand::addressForParameter(request.argument);
        if (!address.isEmpty() && m_handlers.subscribe)
            m_handlers.subscribe(address);
    } else if (request.method == NewNoteMethod) {
        if (m_handlers.newNote)
            m_handlers.newNote(request.argument);
    } else if (request.method == ReloadMethod) {
        call(m_handlers.reload);
    } else if (request.method == MarkAllReadMethod) {
        call(m_handlers.markAllRead);
    } else if (request.method == ShowMethod) {
        call(m_handlers.show);
    }
}

void DBusInterface::Subscribe(const QString &url)
{
    enqueue({ SubscribeMethod, url });
}

void DBusInterface::NewNote(const QString &text)
{
    enqueue({ NewNoteMethod, text });
}

void DBusInterface::Reload()
{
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
