#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <functional>

namespace tavik {

// The running instance's scripting entry on the session bus: a second
// `tavik` (the launcher, a "feed:" link, a desktop action) hands its request
// to the first one through it and ends.
class DBusInterface : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.tavik.Tavik")

public:
    static const QString ServiceName;
    static const QString ObjectPath;

    // What a command line asks of the running instance.
    struct Request
    {
        QString method;
        QString argument;

        friend bool operator==(const Request &, const Request &) = default;
    };
    // A "feed:" address subscribes, "--reload" and "--mark-all-read" act,
    // anything else (nothing at all included) brings the window forward.
    static Request requestForArguments(const QStringList &arguments);

    struct Handlers
    {
        std::function<void(const QString &address)> subscribe;
        std::function<void(const QString &text)> newNote;
        std::function<void()> reload;
        std::function<void()> markAllRead;
        std::function<void()> show;
    };

    explicit DBusInterface(QDBusConnection connection, QObject *parent = nullptr);
    ~DBusInterface() override;

    // Exports the object and claims the name; false when another instance
    // holds it or there is no bus.
    bool claim();
    // Sends the request to the instance that holds the name; false when none
    // answered.
    static bool forward(QDBusConnection connection, const Request &request);

    // Requests wait until the window can carry them out: Show once there are
    // handlers, the others once the sidebar has been filled (setReady).
    void setHandlers(Handlers handlers);
    void setReady();
    // The first instance's own command line, carried out like a forwarded one.
    void enqueue(const Request &request);

public slots:
    Q_SCRIPTABLE void Subscribe(const QString &url);
    Q_SCRIPTABLE void NewNote(const QString &text);
    Q_SCRIPTABLE void Reload();
    Q_SCRIPTABLE void MarkAllRead();
    Q_SCRIPTABLE void Show();

private:
    void flush();
    bool canRun(const Request &request) const;
    void run(const Request &request);

    QDBusConnection m_connection;
    Handlers m_handlers;
    QList<Request> m_pending;
    bool m_hasHandlers = false;
    bool m_ready = false;
    bool m_claimed = false;
};

} // namespace tavik
