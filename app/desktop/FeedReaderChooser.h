#pragma once

#include "app/desktop/DefaultReader.h"

#include <QComboBox>
#include <QFileDialog>
#include <QPointer>
#include <memory>

namespace tavik {

// The preferences' choice of the desktop's feed reader: the current one
// first, the other readers, the program itself, and "Select..." for a
// desktop entry picked by hand. xdg-mime runs on workers.
class FeedReaderChooser : public QComboBox
{
    Q_OBJECT

public:
    explicit FeedReaderChooser(std::shared_ptr<DefaultReader> reader, QWidget *parent = nullptr);

    // Asks the desktop again and fills the list.
    void refreshLinkHandler();
    // The list item's choice: a reader's id, or "Select...".
    void selectDefaultLinksHandler(int index);
    // Opens the window-modal file panel on the applications folder.
    void handleLinkSelector();
    void setDefaultLinksHandler(const QString &id);

    QFileDialog *openPanel() const { return m_panel; }

signals:
    // The list was filled anew.
    void refreshed();

private:
    void fill(const QString &currentDefault, const QList<DefaultReader::Application> &readers);

    std::shared_ptr<DefaultReader> m_reader;
    QPointer<QFileDialog> m_panel;
};

} // namespace tavik
