#pragma once

#include "tests/common/PrivateBusDaemon.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QUuid>

namespace tavik::test {

// A session bus of the test's own, with connections to it: no names of the
// developer's real session are seen or taken.
class PrivateBus
{
public:
    ~PrivateBus()
    {
        for (const QString &name : std::as_const(m_connections))
            QDBusConnection::disconnectFromBus(name);
    }

    // Empty when dbus-daemon could not be started.
    QString address() const { return m_daemon.address(); }

    // A new connection to the bus: each is a peer of its own.
    QDBusConnection connect()
    {
        const QString name = QUuid::createUuid().toString();
        m_connections.append(name);
        return QDBusConnection::connectToBus(m_daemon.address(), name);
    }

private:
    PrivateBusDaemon m_daemon;
    QStringList m_connections;
};

// Records the messages a bus connection is handed (signals it subscribed to).
class MessageRecorder : public QObject
{
    Q_OBJECT

public:
    QList<QDBusMessage> messages;

public slots:
    void record(const QDBusMessage &message) { messages.append(message); }
};

} // namespace tavik::test

#define TAVIK_REQUIRE_PRIVATE_BUS(bus)                                                             \
    if ((bus).address().isEmpty())                                                                 \
    GTEST_SKIP() << "dbus-daemon could not be started: no private session bus for the test"
