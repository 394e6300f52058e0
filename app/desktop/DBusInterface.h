#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QStringList>
#include <functional>

namespace tavik {

// The running instance's scripting entry on the session bus: a second
// `tavik` (the launcher, a "feed:" link, a desktop action) hands its request
// to the first one through it and ends. Callers outside the program choose
// what it is asked, so every request is bounded where it is queued.
class DBusInterface : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.tavik.Tavik")

public:
    static const QString ServiceName;
    static const QString ObjectPath;
    // The error a refused request is answered with.
    static const QString BusyError; // "org.tavik.Tavik.Error.Busy"

    // A subscription costs a request to the service and a sheet, a note a
    // sheet: beyond these a request is refused rather than kept.
    static constexpr qsizetype MaximumAddressBytes = 8 * 1024;
    static constexpr qsizetype MaximumNoteBytes = 64 * 1024;
    static constexpr int MaximumSubscriptions = 4; // waiting or running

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
        // `finished` is called once the subscription has ended, either way.
        std::function<void(const QString &address, std::function<void()> finished)> subscribe;
        // False when the note sheet is open already: it is brought forward
        // and keeps its text.
        std::function<bool(const QString &text)> newNote;
        std::function<void()> reload;
        std::function<void()> markAllRead;
        std::function<void()> show;
    };

    explicit DBusInterface(QDBusConnection connection, QObject *parent = nullptr);
    ~DBusInterface() override;

    // Exports the object and claims the name; false when another instance
    // holds it or there is no bus.
    bool claim();
    enum class Forwarded {
        Taken,
        // The running instance answered that it cannot take the request now.
        Refused,
        // Nobody holds the name, or its holder did not answer in time.
        NotAnswered,
    };
    // Sends the request to the instance that holds the name.
    static Forwarded forward(QDBusConnection connection, const Request &request);

    // Requests wait until the window can carry them out: Show once there are
    // handlers, the others once the sidebar has been filled (setReady).
    void setHandlers(Handlers handlers);
    void setReady();
    // The first instance's own command line, carried out like a forwarded
    // one; false when a limit refused it.
    bool enqueue(const Request &request);

public slots:
    Q_SCRIPTABLE void Subscribe(const QString &url);
    Q_SCRIPTABLE void NewNote(const QString &text);
    Q_SCRIPTABLE void Reload();
    Q_SCRIPTABLE void MarkAllRead();
    Q_SCRIPTABLE void Show();

private:
    bool admits(const Request &request) const;
    bool dispatch(const Request &request);
    void flush();
    bool canRun(const Request &request) const;
    bool run(const Request &request);
    void subscriptionEnded();
    void refuseCall();

    QDBusConnection m_connection;
    Handlers m_handlers;
    QList<Request> m_pending;
    bool m_hasHandlers = false;
    bool m_ready = false;
    bool m_claimed = false;
    int m_subscriptions = 0; // waiting or running
    bool m_noteWaiting = false;
};

} // namespace tavik
