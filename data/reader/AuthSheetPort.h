#pragma once

#include "platform/Error.h"

#include <QString>
#include <functional>
#include <memory>

class QObject;

namespace tavik {

class GTMOAuth2Authentication;

// What the sign-in sheet is opened with.
struct AuthSheetRequest
{
    QString scope;
    QString clientID;
    QString clientSecret;
    QString keychainItemName;
    // The window the sheet attaches to (a widget of the application); null:
    // the sheet opens in a window of its own.
    QObject *parentWindow = nullptr;
};

// The OAuth 2.0 sign-in sheet, as the reader service client opens it. The
// application provides it; the client only ever calls it on the main thread.
class AuthSheetPort
{
public:
    // The authorisation on success (error null), else a null pointer and the
    // sheet's error: -1000 when the user closed it, 1000/-1012/-1013 for other
    // cancellations, anything else for a failure on the way (network).
    using Completion
        = std::function<void(std::shared_ptr<GTMOAuth2Authentication> auth, const Error &error)>;

    virtual ~AuthSheetPort() = default;

    // Opens the sheet and returns at once; `completion` runs exactly once, on
    // the main thread, when the sheet has ended.
    virtual void beginSheet(const AuthSheetRequest &request, Completion completion) = 0;
};

} // namespace tavik
