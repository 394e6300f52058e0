/*
 * Builds the sign-in dialog: a web view that fills it, above a row with Back, the keychain check
 * box and Cancel. It reports a user close through a signal.
 */
#include "support/oauth2ui/GTMOAuth2Window.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace tavik {

GTMOAuth2Window::GTMOAuth2Window(QWidget *parent)
    : QDialog(parent)
    , m_webView(new QWebEngineView(this))
    , m_keychainCheckbox(new QCheckBox(tr("Stay signed in"), this))
    , m_webCloseButton(new QPushButton(tr("Cancel"), this))
    , m_webBackButton(new QPushButton(tr("Back"), this))
{
    setWindowTitle(tr("Sign In"));
    m_keychainCheckbox->setChecked(true);
    // Neither button is auto-default, so Enter pressed inside the page doesn't click Cancel or
    // Back.
    m_webCloseButton->setAutoDefault(false);
    m_webBackButton->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_webBackButton);
    buttons->addWidget(m_keychainCheckbox);
    buttons->addStretch();
    buttons->addWidget(m_webCloseButton);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_webView, 1);
    layout->addLayout(buttons);
    resize(640, 600);
}

void GTMOAuth2Window::reject()
{
    // Emitted first, while the dialog is still shown, and only then hidden by QDialog.
    emit windowWillClose();
    QDialog::reject();
}

} // namespace tavik
