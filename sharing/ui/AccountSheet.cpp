/*
 * Builds a window-modal dialog that asks for one service's account name and password, with a
 * keyring check box that starts checked. Callers read the three values back through the getters
 * once the dialog has finished.
 */
#include "sharing/ui/AccountSheet.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace tavik {

// The three inputs are children of the dialog, so they are destroyed with it. The name field
// starts with the given name, and the password field always starts empty.
AccountSheet::AccountSheet(QWidget *window, const QString &serviceName, const QString &name)
    : QDialog(window)
    , m_name(new QLineEdit(name, this))
    , m_password(new QLineEdit(this))
    , m_save(new QCheckBox(tr("Save in keyring"), this))
{
    setObjectName(QStringLiteral("accountSheet"));
    // Window modality blocks input only to the parent window, so the rest of the application keeps
    // working while the sheet is up.
    setWindowModality(Qt::WindowModal);
    setWindowTitle(serviceName);
    m_password->setEchoMode(QLineEdit::Password);
    m_save->setChecked(true);
    auto *form = new QFormLayout;
    form->addRow(tr("Name:"), m_name);
    form->addRow(tr("Password:"), m_password);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(serviceName, this));
    layout->addLayout(form);
    layout->addWidget(m_save);
    layout->addWidget(buttons);
}

QString AccountSheet::name() const
{
    return m_name->text();
}

QString AccountSheet::password() const
{
    return m_password->text();
}

bool AccountSheet::saveInKeychain() const
{
    return m_save->isChecked();
}

} // namespace tavik
