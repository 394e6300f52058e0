#pragma once

#include "app/core/PreferenceRules.h"
#include "app/desktop/FeedReaderChooser.h"

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QKeySequenceEdit;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;
class QScrollArea;
class QSpinBox;

namespace tavik {

class GlobalHotKey;
class UserDefaults;

// The preferences window: an ordinary window with one control per user-set
// default, each written as soon as it changes. Changes that must act at
// once are announced by notification; restart hints are window-modal.
class PreferencesWindowController : public QWidget
{
    Q_OBJECT

public:
    // What the window asks of the main window controller.
    struct Delegate
    {
        std::function<void()> revokeAccessToken;
        // Applies "showInDockMenu" when the window closes.
        std::function<void()> setIconShownIn;
    };

    explicit PreferencesWindowController(UserDefaults &defaults, QWidget *parent = nullptr);

    void setDelegate(Delegate delegate) { m_delegate = std::move(delegate); }
    // Adds the choice of the desktop's feed reader, asked through `reader`.
    void setFeedReaders(std::shared_ptr<DefaultReader> reader);
    FeedReaderChooser *feedReaders() const { return m_feedReaders; }
    // Adds the global hot key's recorder: it shows what the desktop bound
    // and asks the desktop for the keys recorded in it.
    void setHotKey(GlobalHotKey *hotKey);
    QKeySequenceEdit *shortcutRecorder() const { return m_shortcutRecorder; }
    QLabel *shortcutBox() const { return m_shortcutBox; }
    // Refreshes every control and shows the window.
    void beginSheet();

    // The control of a default, for tests: a QCheckBox, QSpinBox or QComboBox.
    QWidget *controlFor(const QString &key) const { return m_controls.value(key); }
    QLineEdit *articleFontSample() const { return m_articleFontSample; }
    QLineEdit *sidebarFontSample() const { return m_sidebarFontSample; }
    QPushButton *downloadFolder() const { return m_downloadFolder; }
    // The alert or dialog the window has open, if any.
    QWidget *openSheet() const { return m_sheet; }

    // The font choosers' ends: store the font, show it, announce it.
    void changeArticleFont(const QFont &font);
    void changeSidebarFont(const QFont &font);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    // At least as wide as the widest row, scroll bar and frame included.
    void fitWidthToRows();
    QWidget *makeControl(const PreferenceRules::Row &row);
    QLineEdit *addFontRow(QFormLayout *form, const QString &label, const QString &familyKey,
                          const QString &sizeKey, bool article);
    void changeFont(const QFont &font, const QString &familyKey, const QString &sizeKey,
                    QLineEdit *sample, const QString &notification);
    void valueChanged(const QString &key, const QString &value);
    void changedFolderItems();
    void dockIconChanged();
    void selectFont(const QString &familyKey, const QString &sizeKey, bool article);
    void changeDownloadFolder();
    void updateDownloadsPopUp(const QString &folder);
    void showFontSample(QLineEdit *sample, const QString &familyKey, const QString &sizeKey);
    void post(const QString &name, const QVariant &object = {});
    void showHotKey();
    QMessageBox *alert(const QString &message, const QString &informative, bool warning);

    UserDefaults &m_defaults;
    Delegate m_delegate;
    QHash<QString, QWidget *> m_controls;
    QLineEdit *m_articleFontSample = nullptr;
    QLineEdit *m_sidebarFontSample = nullptr;
    QPushButton *m_downloadFolder = nullptr;
    QPushButton *m_revokeAccessButton = nullptr;
    QFormLayout *m_form = nullptr;
    QWidget *m_page = nullptr;
    QScrollArea *m_scroll = nullptr;
    QPointer<FeedReaderChooser> m_feedReaders;
    QPointer<GlobalHotKey> m_hotKey;
    QKeySequenceEdit *m_shortcutRecorder = nullptr;
    QLabel *m_shortcutBox = nullptr;
    QPointer<QWidget> m_sheet;
    bool m_showedHint = false;
    // While set, controls are being filled from the defaults, not changed.
    bool m_refreshing = false;
};

} // namespace tavik
