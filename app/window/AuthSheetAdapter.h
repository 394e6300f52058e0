#pragma once

#include "data/reader/AuthSheetPort.h"
#include "support/oauth2ui/GTMOAuth2Window.h"
#include "support/oauth2ui/GTMOAuth2WindowController.h"

#include <QList>
#include <QPointer>
#include <functional>

namespace tavik {

// The reader client's sign-in sheet: the OAuth 2.0 window, window-modal on
// the main window. One sheet at a time: a sheet asked for while another is
// open is not opened and ends with the open sheet's result.
class AuthSheetAdapter : public AuthSheetPort
{
public:
    // Called after a successful sign-in whose authorisation the keychain
    // could not keep although the user asked for it to be kept.
    explicit AuthSheetAdapter(std::function<void()> notRemembered = {});
    ~AuthSheetAdapter() override;

    void beginSheet(const AuthSheetRequest &request, Completion completion) override;
    bool isSheetOpen() const { return !m_waiting.isEmpty(); }
    GTMOAuth2WindowController *controller() const { return m_controller; }

private:
    std::function<void()> m_notRemembered;
    QPointer<GTMOAuth2WindowController> m_controller;
    QList<Completion> m_waiting;
};

} // namespace tavik
