#pragma once

#include "sharing/sendto/SendToContext.h"

#include <QByteArray>
#include <QString>

namespace tavik {

// What the sharing controllers need of the window and the shell. The
// application implements it over the window's list and tabs and the shell's
// notices; every call comes on the main thread.
class SharingHost
{
public:
    virtual ~SharingHost() = default;

    virtual SendToContext sendToContext() = 0;

    // A new web tab, or the default browser, as the user's settings say.
    virtual void openUrlInTab(const QString &url) = 0;
    // http and https only.
    virtual void openURLInDefaultBrowser(const QString &url) = 0;
    // The mail link built here (never one taken from a feed), handed to the
    // desktop after raising the window.
    virtual void openMailLink(const QString &mailto) = 0;

    // Whether results are shown as notices (else the caller shows an alert).
    virtual bool showWithNotification() = 0;
    // `context`: an archived article the notice opens when clicked, or empty.
    virtual void growlNotify(const QByteArray &context, const QString &title,
                             const QString &description, const QString &name, int sequence)
        = 0;
};

} // namespace tavik
