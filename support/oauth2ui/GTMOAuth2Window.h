#pragma once

#include <QDialog>

class QCheckBox;
class QPushButton;
class QWebEngineView;

namespace tavik {

// The sign-in sheet's window: the provider's page, the check box that keeps
// the account in the keychain (on unless the user turns it off), a back
// and a close button.
class GTMOAuth2Window : public QDialog
{
    Q_OBJECT

public:
    explicit GTMOAuth2Window(QWidget *parent = nullptr);

    QWebEngineView *webView() const { return m_webView; }
    QCheckBox *keychainCheckbox() const { return m_keychainCheckbox; }
    QPushButton *webCloseButton() const { return m_webCloseButton; }
    QPushButton *webBackButton() const { return m_webBackButton; }

    void reject() override;

signals:
    // The user is closing the window (close box, Escape; QDialog turns both
    // into reject()): whoever runs the flow decides what that means.
    void windowWillClose();

private:
    QWebEngineView *m_webView = nullptr;
    QCheckBox *m_keychainCheckbox = nullptr;
    QPushButton *m_webCloseButton = nullptr;
    QPushButton *m_webBackButton = nullptr;
};

} // namespace tavik
