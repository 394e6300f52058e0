#pragma once

#include "app/desktop/GlobalHotKey.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <functional>
#include <memory>

namespace tavik::test {

// A portal session's object: the program closes it when done with it.
class FakePortalSession : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Session")

public:
    explicit FakePortalSession(std::function<void()> closed, QObject *parent)
        : QObject(parent)
        , m_closed(std::move(closed))
    { }

public slots:
    void Close() { m_closed(); }

private:
    std::function<void()> m_closed;
};

// The desktop portal's global shortcuts as far as the program uses them. It
// keeps the bindings per shortcut id across sessions (as desktops do), binds
// what it is asked for or what the "user" picks in its dialog, answers each
// request on the request's own path after the call has returned, and
// activates or rebinds a shortcut when told, in each open session that
// bound it.
class FakeGlobalShortcutsPortal : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.GlobalShortcuts")
    Q_PROPERTY(uint version READ version)

public:
    explicit FakeGlobalShortcutsPortal(QDBusConnection bus)
        : m_bus(std::move(bus))
    {
        GlobalHotKey::registerTypes();
        m_bus.registerObject(GlobalHotKey::PortalPath, this,
                             QDBusConnection::ExportAllSlots
                                 | QDBusConnection::ExportAllProperties);
    }

    bool start() { return m_bus.registerService(GlobalHotKey::PortalService); }
    uint version() const { return 1; }

    // The trigger the user picks in the portal's dialog; empty takes the
    // proposed one as it stands.
    QString userChoice;
    // The user cancels the dialog.
    bool cancel = false;
    // The portal answers the bind with an error.
    bool refuse = false;
    // "CreateSession", "BindShortcuts:<preferred trigger>", "ListShortcuts".
    QStringList calls;
    // Shortcut id → trigger description: the desktop's own store.
    QHash<QString, QString> bound;
    // The sessions not closed yet, in their order, and the shortcut ids
    // each bound.
    QStringList openSessions;
    QHash<QString, QStringList> sessionIds;

    void activate(const QString &id)
    {
        for (const QString &session : sessionsHolding(id))
            emitSignal(QStringLiteral("Activated"),
                       { QVariant::fromValue(QDBusObjectPath(session)), id, qulonglong(0),
                         QVariantMap() });
    }

    // The user changed the binding in the desktop's settings.
    void rebind(const QString &id, const QString &description)
    {
        bound.insert(id, description);
        for (const QString &session : sessionsHolding(id))
            emitSignal(QStringLiteral("ShortcutsChanged"),
                       { QVariant::fromValue(QDBusObjectPath(session)),
                         QVariant::fromValue(listOf({ id })) });
    }

    QStringList sessionsHolding(const QString &id) const
    {
        QStringList sessions;
        for (const QString &session : openSessions) {
            if (sessionIds.value(session).contains(id))
                sessions.append(session);
        }
        return sessions;
    }

public slots:
    QDBusObjectPath CreateSession(const QVariantMap &options, const QDBusMessage &message)
    {
        calls.append(QStringLiteral("CreateSession"));
        const QString session
            = path(QStringLiteral("session"), message,
                   options.value(QStringLiteral("session_handle_token")).toString());
        openSessions.append(session);
        auto *object = new FakePortalSession(
            [this, session] {
                openSessions.removeAll(session);
                sessionIds.remove(session);
                m_bus.unregisterObject(session);
            },
            this);
        m_bus.registerObject(session, object, QDBusConnection::ExportAllSlots);
        return answer(options, message, 0, { { QStringLiteral("session_handle"), session } });
    }

    // The D-Bus adaptor finds slots by their parameters' type names: the
    // shortcut type is spelled as registered.
    QDBusObjectPath BindShortcuts(const QDBusObjectPath &session,
                                  const QList<tavik::PortalShortcut> &shortcuts, const QString &,
                                  const QVariantMap &options, const QDBusMessage &message)
    {
        QStringList ids;
        for (const PortalShortcut &shortcut : shortcuts) {
            const QString preferred
                = shortcut.properties.value(QStringLiteral("preferred_trigger")).toString();
            calls.append(QStringLiteral("BindShortcuts:") + preferred);
            ids.append(shortcut.id);
            if (cancel || refuse)
                continue;
            if (!userChoice.isEmpty())
                bound.insert(shortcut.id, userChoice);
            else if (!preferred.isEmpty())
                bound.insert(shortcut.id, preferred);
        }
        if (refuse) {
            message.setDelayedReply(true);
            m_bus.send(
                message.createErrorReply(QDBusError::AccessDenied, QStringLiteral("refused")));
            return {};
        }
        if (cancel)
            return answer(options, message, 1, {});
        sessionIds.insert(session.path(), ids);
        return answer(options, message, 0,
                      { { QStringLiteral("shortcuts"), QVariant::fromValue(listOf(ids)) } });
    }

    QDBusObjectPath ListShortcuts(const QDBusObjectPath &session, const QVariantMap &options,
                                  const QDBusMessage &message)
    {
        calls.append(QStringLiteral("ListShortcuts"));
        return answer(options, message, 0,
                      { { QStringLiteral("shortcuts"),
                          QVariant::fromValue(listOf(sessionIds.value(session.path()))) } });
    }

private:
    QList<PortalShortcut> listOf(const QStringList &ids) const
    {
        QList<PortalShortcut> shortcuts;
        for (const QString &id : ids) {
            if (bound.contains(id))
                shortcuts.append(
                    { id, { { QStringLiteral("trigger_description"), bound.value(id) } } });
        }
        return shortcuts;
    }

    static QString path(const QString &kind, const QDBusMessage &message, const QString &token)
    {
        QString sender = message.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        return GlobalHotKey::PortalPath + '/' + kind + '/' + sender + '/' + token;
    }

    // The Response comes after the call's reply, as the portal's does.
    QDBusObjectPath answer(const QVariantMap &options, const QDBusMessage &message, uint code,
                           const QVariantMap &results)
    {
        const QString request = path(QStringLiteral("request"), message,
                                     options.value(QStringLiteral("handle_token")).toString());
        QTimer::singleShot(0, this, [this, request, code, results] {
            QDBusMessage response = QDBusMessage::createSignal(
                request, QStringLiteral("org.freedesktop.portal.Request"),
                QStringLiteral("Response"));
            response.setArguments({ code, results });
            m_bus.send(response);
        });
        return QDBusObjectPath(request);
    }

    void emitSignal(const QString &name, const QVariantList &arguments)
    {
        QDBusMessage signal = QDBusMessage::createSignal(GlobalHotKey::PortalPath,
                                                         GlobalHotKey::PortalInterface, name);
        signal.setArguments(arguments);
        m_bus.send(signal);
    }

    QDBusConnection m_bus;
};

// The portal on a thread of its own, as the desktop's is in a process of
// its own: building and sending its answers costs the window's thread
// nothing, which then pays only for what the program does with them.
class PortalOnItsOwnThread
{
public:
    explicit PortalOnItsOwnThread(QDBusConnection bus)
        : portal(std::make_unique<FakeGlobalShortcutsPortal>(std::move(bus)))
    {
        portal->moveToThread(&m_thread);
        m_thread.start();
    }

    ~PortalOnItsOwnThread()
    {
        QObject *home = QCoreApplication::instance();
        QMetaObject::invokeMethod(
            portal.get(), [&] { portal->moveToThread(home->thread()); },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    std::unique_ptr<FakeGlobalShortcutsPortal> portal;

private:
    QThread m_thread;
};

} // namespace tavik::test
