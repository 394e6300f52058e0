/*
 * Runs one OAuth sign-in window at a time and passes its result to every completion that queued
 * while it was open. The first request in an empty queue creates the window controller; later ones
 * only queue. When the sheet ends, the controller is scheduled for deletion and the keychain is
 * checked if the user wanted the authorisation kept. The queue is then emptied before the
 * completions run.
 */
#include "app/window/AuthSheetAdapter.h"

#include "support/oauth2/GTMOAuth2Authentication.h"
#include "support/oauth2ui/GTMOAuth2WindowController.h"

#include <QCheckBox>
#include <QWidget>

namespace tavik {

AuthSheetAdapter::AuthSheetAdapter(std::function<void()> notRemembered)
    : m_notRemembered(std::move(notRemembered))
{ }

AuthSheetAdapter::~AuthSheetAdapter()
{
    if (m_controller)
        m_controller->deleteLater();
}

void AuthSheetAdapter::beginSheet(const AuthSheetRequest &request, Completion completion)
{
    m_waiting.append(std::move(completion));
    // Only a request that finds the queue empty opens a sheet; the others wait for that sheet's
    // result.
    if (m_waiting.size() > 1)
        return;
    auto *controller = new GTMOAuth2WindowController(request.scope, request.clientID,
                                                     request.clientSecret,
                                                     request.keychainItemName);
    m_controller = controller;
    QWidget *parent = qobject_cast<QWidget *>(request.parentWindow);
    controller->signInSheetModalForWindow(
        parent,
        [this, controller, request](const std::shared_ptr<GTMOAuth2Authentication> &auth,
                                    const Error &error) {
            const QCheckBox *box = controller->keychainCheckbox();
            // Without a checkbox, keeping the authorisation counts as wanted.
            const bool wantedKept = !box || box->isChecked();
            controller->deleteLater();
            if (auth && error.isNull() && wantedKept && m_notRemembered) {
                const auto kept = GTMOAuth2WindowController::authForGoogleFromKeychainForName(
                    request.keychainItemName, request.clientID, request.clientSecret);
                // A missing keychain entry, or one without a refresh token, counts as not kept.
                if (!kept || kept->refreshToken().isEmpty())
                    m_notRemembered();
            }
            // The queue is swapped out before the calls, so a completion that begins a new sheet
            // finds an empty queue and opens it.
            const QList<Completion> waiting = std::exchange(m_waiting, {});
            for (const Completion &completion : waiting)
                completion(auth, error);
        });
}

} // namespace tavik
