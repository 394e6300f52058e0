#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace tavik::test {

// A session bus daemon of the test's own, so that nothing reaches the
// developer's desktop: it activates no services, and any peer may own any
// name and see any message.
class PrivateBusDaemon
{
public:
    PrivateBusDaemon()
    {
        const QString config = m_folder.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return;
        // Messages as large as the desktop's session bus carries: the
        // daemon's own limit (32 MB) would drop what a real desktop delivers.
        file.write(QStringLiteral("<busconfig><type>session</type>"
                                  "<listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
                                  "<policy context=\"default\">"
                                  "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                  "<allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                                  "</policy>"
                                  "<limit name=\"max_message_size\">1000000000</limit>"
                                  "</busconfig>")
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

    ~PrivateBusDaemon()
    {
        m_daemon.kill();
        m_daemon.waitForFinished();
    }

    PrivateBusDaemon(const PrivateBusDaemon &) = delete;
    PrivateBusDaemon &operator=(const PrivateBusDaemon &) = delete;

    // Empty when dbus-daemon could not be started.
    QString address() const { return m_address; }
    // A folder of the daemon's that lives as long as it does.
    QString folder() const { return m_folder.path(); }

private:
    QTemporaryDir m_folder;
    QProcess m_daemon;
    QString m_address;
};

} // namespace tavik::test
