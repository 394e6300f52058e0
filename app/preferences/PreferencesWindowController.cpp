#include "app/preferences/PreferencesWindowController.h"
#include "app/desktop/GlobalHotKey.h"
#include "app/preferences/DefaultsFont.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QFormLayout>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>
#include <cmath>

namespace tavik {

namespace {

const QString ArticleFontKey = QStringLiteral("articlelistfont");
const QString ArticleFontSizeKey = QStringLiteral("articlelistfontsize");
const QString SidebarFontKey = QStringLiteral("sidebarfont");
const QString SidebarFontSizeKey = QStringLiteral("sidebarfontsize");
const QString DownloadFolderKey = QStringLiteral("downloadfolder");

QString yesNo(bool value)
{
    return value ? QStringLiteral("YES") : QStringLiteral("NO");
}

} // namespace

PreferencesWindowController::PreferencesWindowController(UserDefaults &defaults, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_defaults(defaults)
{
    setObjectName(QStringLiteral("Preferences"));
    setWindowTitle(tr("Preferences"));
    buildControls();
}

void PreferencesWindowController::buildControls()
{
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);

    m_articleFontSample
        = addFontRow(form, tr("Article list font:"), ArticleFontKey, ArticleFontSizeKey, true);
    m_sidebarFontSample
        = addFontRow(form, tr("Sidebar font:"), SidebarFontKey, SidebarFontSizeKey, false);

    m_downloadFolder = new QPushButton;
    m_downloadFolder->setObjectName(QStringLiteral("downloadFolder"));
    connect(m_downloadFolder, &QPushButton::clicked, this,
            &PreferencesWindowController::changeDownloadFolder);
    form->addRow(tr("Download folder:"), m_downloadFolder);
    m_form = form;

    for (const PreferenceRules::Row &row : PreferenceRules::rows()) {
        QWidget *control = makeControl(row);
        m_controls.insert(QString::fromLatin1(row.key), control);
        if (row.kind == PreferenceRules::Kind::Check)
            form->addRow(control);
        else
            form->addRow(tr(row.label), control);
    }

    m_revokeAccessButton = new QPushButton(tr("Revoke access"));
    connect(m_revokeAccessButton, &QPushButton::clicked, this, [this] {
        close();
        if (m_delegate.revokeAccessToken)
            m_delegate.revokeAccessToken();
    });
    form->addRow(m_revokeAccessButton);

    auto *scroll = new QScrollArea;
    scroll->setWidget(page);
    scroll->setWidgetResizable(true);
    // Rows scroll up and down only: the window is never narrower than its
    // widest row, so no field or button is cut at the right.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_page = page;
    m_scroll = scroll;
    // Rows join after this (the feed reader, the hot key) and change width
    // with what they show (a font's name, the desktop's answer): each change
    // of the page's layout fits the width again.
    page->installEventFilter(this);
    fitWidthToRows();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(scroll);
    const QMargins margins = layout->contentsMargins();
    resize(qMax(520, scroll->minimumWidth() + margins.left() + margins.right()), 640);
}

void PreferencesWindowController::fitWidthToRows()
{
    m_scroll->setMinimumWidth(m_page->sizeHint().width()
                              + m_scroll->verticalScrollBar()->sizeHint().width()
                              + 2 * m_scroll->frameWidth());
    // The window takes the new minimum now, so it widens before it shows
    // rather than after, with the rows already laid out past its edge.
    if (QLayout *outer = layout())
        outer->activate();
}

bool PreferencesWindowController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_page && event->type() == QEvent::LayoutRequest)
        fitWidthToRows();
    return QWidget::eventFilter(watched, event);
}

QLineEdit *PreferencesWindowController::addFontRow(QFormLayout *form, const QString &label,
                                                   const QString &familyKey, const QString &sizeKey,
                                                   bool article)
{
    auto *sample = new QLineEdit;
    sample->setReadOnly(true);
    auto *choose = new QPushButton(tr("Select..."));
    connect(choose, &QPushButton::clicked, this,
            [this, familyKey, sizeKey, article] { selectFont(familyKey, sizeKey, article); });
    auto *row = new QHBoxLayout;
    row->addWidget(sample, 1);
    row->addWidget(choose);
    form->addRow(label, row);
    return sample;
}

QWidget *PreferencesWindowController::makeControl(const PreferenceRules::Row &row)
{
    const QString key = QString::fromLatin1(row.key);
    switch (row.kind) {
    case PreferenceRules::Kind::Check: {
        auto *box = new QCheckBox(tr(row.label));
        connect(box, &QCheckBox::toggled, this,
                [this, key](bool on) { valueChanged(key, yesNo(on)); });
        return box;
    }
    case PreferenceRules::Kind::Number: {
        auto *spin = new QSpinBox;
        spin->setRange(row.minimum, row.maximum);
        connect(spin, &QSpinBox::valueChanged, this,
                [this, key](int value) { valueChanged(key, QString::number(value)); });
        return spin;
    }
    case PreferenceRules::Kind::Choice:
        break;
    }
    auto *choice = new QComboBox;
    for (const char *text : row.choices)
        choice->addItem(tr(text));
    connect(choice, &QComboBox::currentIndexChanged, this, [this, key, row](int index) {
        valueChanged(key, QString::number(PreferenceRules::choiceValue(row, index)));
    });
    return choice;
}

void PreferencesWindowController::setFeedReaders(std::shared_ptr<DefaultReader> reader)
{
    if (m_feedReaders || !m_form)
        return;
    m_feedReaders = new FeedReaderChooser(std::move(reader));
    // Right under the download folder, before the preferences' own rows.
    m_form->insertRow(3, tr("Default feed reader:"), m_feedReaders);
}

void PreferencesWindowController::setHotKey(GlobalHotKey *hotKey)
{
    if (m_hotKey || !m_form || !hotKey)
        return;
    m_hotKey = hotKey;
    m_shortcutRecorder = new QKeySequenceEdit;
    m_shortcutRecorder->setObjectName(QStringLiteral("shortcutRecorder"));
    m_shortcutBox = new QLabel;
    m_shortcutBox->setObjectName(QStringLiteral("shortcutBox"));
    // The description is the desktop's text: shown as it stands, never read
    // as markup (which could name images to load).
    m_shortcutBox->setTextFormat(Qt::PlainText);
    auto *row = new QHBoxLayout;
    row->addWidget(m_shortcutRecorder);
    row->addWidget(m_shortcutBox, 1);
    // Above the account's button, the last row.
    m_form->insertRow(m_form->rowCount() - 1, tr("Show or hide Tavik:"), row);
    // The recorded keys are a wish: the desktop decides, and the label
    // shows what it bound.
    connect(m_shortcutRecorder, &QKeySequenceEdit::editingFinished, this, [this] {
        const QKeySequence keys = m_shortcutRecorder->keySequence();
        if (m_hotKey && !keys.isEmpty())
            m_hotKey->requestBinding(keys[0]);
    });
    connect(hotKey, &GlobalHotKey::bindingChanged, this, [this] {
        m_shortcutRecorder->clear();
        showHotKey();
    });
    connect(hotKey, &GlobalHotKey::availabilityChanged, this,
            &PreferencesWindowController::showHotKey);
    showHotKey();
}

void PreferencesWindowController::showHotKey()
{
    if (!m_hotKey || !m_shortcutBox)
        return;
    m_shortcutRecorder->setEnabled(m_hotKey->isAvailable());
    if (m_hotKey->isAbsent())
        m_shortcutBox->setText(tr("The desktop offers no global shortcuts"));
    else if (!m_hotKey->isAvailable())
        m_shortcutBox->setText(QString());
    else if (m_hotKey->binding().isEmpty())
        m_shortcutBox->setText(tr("None"));
    else
        m_shortcutBox->setText(m_hotKey->binding());
}

void PreferencesWindowController::beginSheet()
{
    m_refreshing = true;
    for (const PreferenceRules::Row &row : PreferenceRules::rows()) {
        const QString key = QString::fromLatin1(row.key);
        QWidget *control = m_controls.value(key);
        if (auto *box = qobject_cast<QCheckBox *>(control))
            box->setChecked(m_defaults.boolForKey(key));
        else if (auto *spin = qobject_cast<QSpinBox *>(control))
            spin->setValue(int(m_defaults.integerForKey(key)));
        else if (auto *choice = qobject_cast<QComboBox *>(control))
            choice->setCurrentIndex(
                PreferenceRules::choiceIndex(row, m_defaults.integerForKey(key)));
    }
    m_refreshing = false;
    m_showedHint = false;
    if (m_feedReaders)
        m_feedReaders->refreshLinkHandler();
    updateDownloadsPopUp(m_defaults.stringForKey(DownloadFolderKey));
    showFontSample(m_articleFontSample, ArticleFontKey, ArticleFontSizeKey);
    showFontSample(m_sidebarFontSample, SidebarFontKey, SidebarFontSizeKey);
    // Until the page is first laid out, its changes are not announced.
    fitWidthToRows();
    show();
    raise();
    activateWindow();
}

void PreferencesWindowController::valueChanged(const QString &key, const QString &value)
{
    if (m_refreshing)
        return;
    m_defaults.setString(key, value);
    switch (PreferenceRules::effectOf(key)) {
    case PreferenceRules::Effect::None:
        break;
    case PreferenceRules::Effect::YourStuffItems:
        post(QStringLiteral("preferencesyourstuffitemschanged"),
             QVariant::fromValue(m_controls.value(key)));
        break;
    case PreferenceRules::Effect::FolderItems:
        changedFolderItems();
        break;
    case PreferenceRules::Effect::DockIcon:
        dockIconChanged();
        post(QStringLiteral("preferencesShowStatusIcon"));
        break;
    case PreferenceRules::Effect::Badge:
        post(QStringLiteral("preferencesShowBadge"));
        break;
    case PreferenceRules::Effect::StatusIconLook:
        post(QStringLiteral("preferencesShowStatusIconColorNumber"));
        break;
    }
}

void PreferencesWindowController::changedFolderItems()
{
    if (m_showedHint)
        return;
    m_showedHint = true;
    alert(tr("Restart Tavik"), tr("Please restart Tavik for the changes to take effect."), false);
}

void PreferencesWindowController::dockIconChanged()
{
    QMessageBox *box = alert(tr("Please restart Tavik"),
                             tr("You must restart Tavik for the changes to take effect!"), true);
    connect(box, &QMessageBox::finished, this, [this] {
        if (!m_defaults.boolForKey(QStringLiteral("runwithdockicon")))
            m_defaults.setString(QStringLiteral("showstatusicon"), QStringLiteral("YES"));
    });
}

QMessageBox *PreferencesWindowController::alert(const QString &message, const QString &informative,
                                                bool warning)
{
    auto *box = new QMessageBox(warning ? QMessageBox::Warning : QMessageBox::Information, message,
                                message, QMessageBox::Ok, this);
    box->setInformativeText(informative);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    m_sheet = box;
    box->open();
    return box;
}

void PreferencesWindowController::selectFont(const QString &familyKey, const QString &sizeKey,
                                             bool article)
{
    const QFont current = DefaultsFont::fontFor(m_defaults, familyKey, sizeKey);
    auto *dialog = new QFontDialog(current, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &QFontDialog::fontSelected, this, [this, article](const QFont &font) {
        if (article)
            changeArticleFont(font);
        else
            changeSidebarFont(font);
    });
    m_sheet = dialog;
    dialog->open();
}

void PreferencesWindowController::changeArticleFont(const QFont &font)
{
    changeFont(font, ArticleFontKey, ArticleFontSizeKey, m_articleFontSample,
               QStringLiteral("ArticleListFontChange"));
}

void PreferencesWindowController::changeSidebarFont(const QFont &font)
{
    changeFont(font, SidebarFontKey, SidebarFontSizeKey, m_sidebarFontSample,
               QStringLiteral("SidebarFontChange"));
}

void PreferencesWindowController::changeFont(const QFont &font, const QString &familyKey,
                                             const QString &sizeKey, QLineEdit *sample,
                                             const QString &notification)
{
    m_defaults.setString(sizeKey,
                         QString::number(PreferenceRules::storedFontSize(font.pointSizeF())));
    m_defaults.setString(familyKey, font.family());
    showFontSample(sample, familyKey, sizeKey);
    post(notification, QVariant::fromValue(font));
}

void PreferencesWindowController::showFontSample(QLineEdit *sample, const QString &familyKey,
                                                 const QString &sizeKey)
{
    const QFont font = DefaultsFont::fontFor(m_defaults, familyKey, sizeKey);
    const QString text = PreferenceRules::fontSample(font.family(), font.pointSizeF());
    sample->setFont(font);
    sample->setText(text);
    // The whole name shows, from its start.
    const QFontMetrics metrics(font);
    sample->setMinimumWidth(metrics.horizontalAdvance(text) + 2 * metrics.averageCharWidth()
                            + 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth));
    sample->setCursorPosition(0);
}

void PreferencesWindowController::changeDownloadFolder()
{
    auto *dialog = new QFileDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setDirectory(m_defaults.stringForKey(DownloadFolderKey));
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString &folder) {
        m_defaults.setString(DownloadFolderKey, folder);
        updateDownloadsPopUp(folder);
    });
    m_sheet = dialog;
    dialog->open();
}

void PreferencesWindowController::updateDownloadsPopUp(const QString &folder)
{
    m_downloadFolder->setText(
        QFileInfo(folder).fileName().isEmpty() ? folder : QFileInfo(folder).fileName());
    m_downloadFolder->setToolTip(folder);
}

void PreferencesWindowController::closeEvent(QCloseEvent *event)
{
    // The sidebar re-reads its row size.
    post(QStringLiteral("SidebarFontChange"));
    if (m_delegate.setIconShownIn)
        m_delegate.setIconShownIn();
    QWidget::closeEvent(event);
}

void PreferencesWindowController::post(const QString &name, const QVariant &object)
{
    NotificationCenter::defaultCenter().postNotification(name, object);
}

} // namespace tavik
