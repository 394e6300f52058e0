#pragma once

class QObject;

namespace tavik {

// What the reader service client asks of the application delegate.
class ApplicationDelegatePort
{
public:
    virtual ~ApplicationDelegatePort() = default;

    // The main window, the parent of the client's sign-in sheet; null when
    // there is none yet (the sheet then opens on its own).
    virtual QObject *window() = 0;
    // The signed-in account changed: relaunch into the new account's folder.
    // Called on whichever thread learnt of the change, once per change; the
    // application hops to its main thread itself.
    virtual void reloadDB() = 0;
};

} // namespace tavik
