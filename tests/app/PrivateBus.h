#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>
#include <memory>

namespace tavik::test {

// A session bus of the test's own, so that nothing reaches the developer's
// desktop: no names of the real session are seen or taken.
class PrivateBus
{
public:
    PrivateBus()
    {
        const QString config = m_folder.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write(QStringLiteral("<busconfig><type>session</type>"
                                  "<listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
                                  "<policy context=\"default\">"
                                  "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                  "<allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                                  "</policy></busconfig>")
                       .arg(m_folder.path())
                       .toUtf8());
        file.close();
        m_daemon.setStandardErrorFile(QProcess::nullDevice());
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       { QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                         QStringLiteral("--print-address=1") });
        if (m_daemon.waitForStarted(5000) && m_daemon.waitForReadyRead(5000))
            m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }

    ~PrivateBus()
    {
        for (const QString &name : std::as_const(m_connections))
            QDBusConnection::disconnectFromBus(name);
        m_daemon.kill();
        m_daemon.waitForFinished();
    }

    // Empty when dbus-daemon could not be started.
    QString address() const { return m_address; }

    // A new connection to the bus: each is a peer of its own.
    QDBusConnection connect()
    {
        const QString name = QUuid::createUuid().toString();
        m_connections.append(name);
        return QDBusConnection::connectToBus(m_address, name);
    }

private:
    QTemporaryDir m_folder;
    QProcess m_daemon;
    QString m_address;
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
