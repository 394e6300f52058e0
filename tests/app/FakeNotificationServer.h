/*
 * A fake notification server on a given connection. It exports its slots at the standard path once
 * constructed, but takes the service name only when start() is called. It keeps each Notify call
 * as a Notice, and it emits ActionInvoked and NotificationClosed when a test calls click or close.
 */
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace tavik::test {

// A desktop notification server that remembers what it was asked to show
// and reports clicks and closings when told to.
class FakeNotificationServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Notice
    {
        uint id;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
    };

    // capabilities is the list GetCapabilities returns to clients.
    FakeNotificationServer(QDBusConnection bus, QStringList capabilities)
        : m_bus(std::move(bus))
        , m_capabilities(std::move(capabilities))
    {
        m_bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                             QDBusConnection::ExportAllSlots);
    }

    // Returns false if the name cannot be claimed on the bus.
    bool start() { return m_bus.registerService(QStringLiteral("org.freedesktop.Notifications")); }

    void click(uint id, const QString &action = QStringLiteral("default"))
    {
        emitSignal(QStringLiteral("ActionInvoked"), { id, action });
    }

    // Reason 2 is the notification spec's "dismissed by the user".
    void close(uint id) { emitSignal(QStringLiteral("NotificationClosed"), { id, uint(2) }); }

    QList<Notice> notices;

public slots:
    // The replaces id is ignored, so a replacement is stored as a new notice.
    uint Notify(const QString &, uint, const QString &, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &hints, int)
    {
        // Ids count up from 1 in order of arrival, so the nth notice has id n.
        const uint id = uint(notices.size() + 1);
        notices.append({ id, summary, body, actions, hints });
        return id;
    }

    QStringList GetCapabilities() { return m_capabilities; }

private:
    // Signals go out from the standard path and interface, where clients listen for them.
    void emitSignal(const QString &name, const QVariantList &arguments)
    {
        QDBusMessage signal
            = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                         QStringLiteral("org.freedesktop.Notifications"), name);
        signal.setArguments(arguments);
        m_bus.send(signal);
    }

    QDBusConnection m_bus;
    QStringList m_capabilities;
};

} // namespace tavik::test
