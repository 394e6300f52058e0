#pragma once

#include "platform/OperationQueue.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QHash>
#include <QKeyCombination>
#include <QObject>
#include <QVariantMap>
#include <functional>

class QDBusMessage;

namespace tavik {

// A shortcut as the desktop's shortcuts portal passes it: its id and its
// properties ("description", "preferred_trigger", "trigger_description").
struct PortalShortcut
{
    QString id;
    QVariantMap properties;
};
QDBusArgument &operator<<(QDBusArgument &argument, const PortalShortcut &shortcut);
const QDBusArgument &operator>>(const QDBusArgument &argument, PortalShortcut &shortcut);

// The global show/hide hot key through the desktop portal's global
// shortcuts (org.freedesktop.portal.GlobalShortcuts). The portal owns the
// binding: the program proposes a trigger, the desktop decides (and may ask
// the user), and "hotKeyTavikOpenClose" holds only what the portal reported.
// Without the portal there is no hot key. Main thread only.
class GlobalHotKey : public QObject
{
    Q_OBJECT

public:
    static const QString ShortcutId; // "hotKeyTavikOpenClose", also the default's key
    static const QString PortalService;
    static const QString PortalPath;
    static const QString PortalInterface;
    // The longest trigger description taken from the portal, in UTF-16
    // units; a longer one is cut and ends in an ellipsis.
    static constexpr qsizetype DescriptionLimit = 256;

    // `pressed` runs on every activation of the hot key.
    GlobalHotKey(QDBusConnection bus, std::function<void()> pressed, QObject *parent = nullptr);
    ~GlobalHotKey() override;

    // The portal's shortcut types on the bus; before the first message.
    static void registerTypes();

    // Until the portal has answered, neither.
    bool isAvailable() const { return m_state == State::Ready; }
    bool isAbsent() const { return m_state == State::Absent; }
    // The trigger as the portal describes it, within DescriptionLimit;
    // empty when none is bound.
    const QString &binding() const { return m_binding; }

    // Asks the portal to bind the hot key, proposing `preferred`; the
    // portal's answer arrives as bindingChanged().
    void requestBinding(QKeyCombination preferred);

signals:
    void availabilityChanged();
    void bindingChanged(const QString &description);

private slots:
    void response(const QDBusMessage &message);
    void activated(const QDBusMessage &message);
    void shortcutsChanged(const QDBusMessage &message);

private:
    enum class State { Asking, Absent, Ready };
    using Handler = std::function<void(uint code, const QVariantMap &results)>;

    void setState(State state);
    // `then` gets the new session's handle; `failed` runs when the portal
    // made none.
    void createSession(std::function<void(const QString &session)> then,
                       std::function<void()> failed);
    // Binds in `session`: the live one (restoring what the desktop kept)
    // or a new one, which becomes the live one once the desktop confirms.
    void bind(const QString &session, const QString &preferredTrigger);
    void listShortcuts();
    void closeSession(const QString &session);
    // Sends `method` with `arguments` and then the options, which get a
    // fresh "handle_token"; `handler` hears the request's Response, and an
    // error reply as code 2 (ended otherwise).
    void request(const QString &method, QVariantList arguments, QVariantMap options,
                 Handler handler);
    QString freshToken();
    // The request and session paths the portal makes from our bus name.
    QString portalObjectPath(const QString &kind, const QString &token) const;
    void report(const QList<PortalShortcut> &shortcuts);
    // A portal may send anything at any size: its messages are read off the
    // main thread, one at a time and in the order they came, and `apply`
    // gets on the main thread the arguments read through, with each
    // shortcut's description cut to the bound.
    void readInOrder(const QDBusMessage &message,
                     std::function<void(const QVariantList &arguments)> apply);

    QDBusConnection m_bus;
    std::function<void()> m_pressed;
    State m_state = State::Asking;
    // The session whose binding is live, and the one asking the desktop for
    // a new binding: the live one stays until the new one is confirmed, so
    // a cancelled dialog leaves the hot key working.
    QString m_session;
    QString m_pendingSession;
    // Counts recordings: a session made for an earlier one is closed.
    int m_recordings = 0;
    QString m_binding;
    QHash<QString, Handler> m_requests;
    int m_tokens = 0;
    // Last, so that it is gone (its reading finished) before the rest.
    OperationQueue m_reading { 1 };
};

} // namespace tavik

Q_DECLARE_METATYPE(tavik::PortalShortcut)
