#pragma once

#include "platform/Error.h"

#include <memory>

class QObject;

namespace tavik {

class GTMOAuth2Authentication;

// Whoever opens a sign-in sheet through the client for itself (the account
// code of the application) and takes its result.
class AuthSheetDelegate
{
public:
    virtual ~AuthSheetDelegate() = default;

    // The window the sheet attaches to; null for a window of its own.
    virtual QObject *window() = 0;
    // End of a sheet opened by getAuthForDelegate(); main thread.
    virtual void windowControllerFinishedWithAuth(std::shared_ptr<GTMOAuth2Authentication> auth,
                                                  const Error &error)
        = 0;
    // End of a sheet opened by getAuthForNewOAuth(); main thread.
    virtual void
    newOAuthWindowControllerFinishedWithAuth(std::shared_ptr<GTMOAuth2Authentication> auth,
                                             const Error &error)
        = 0;
};

} // namespace tavik
