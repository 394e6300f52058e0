#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;

namespace tavik {

// The window-modal account sheet of a read-later, bookmark or note service:
// name, hidden password, "save in keyring" (on to begin with).
class AccountSheet : public QDialog
{
public:
    AccountSheet(QWidget *window, const QString &serviceName, const QString &name);

    QString name() const;
    QString password() const;
    bool saveInKeychain() const;

    QLineEdit *nameField() const { return m_name; }
    QLineEdit *passwordField() const { return m_password; }
    QCheckBox *saveBox() const { return m_save; }

private:
    QLineEdit *m_name;
    QLineEdit *m_password;
    QCheckBox *m_save;
};

} // namespace tavik
