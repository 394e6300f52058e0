/*
 * Builds a window-modal sheet for posting a note and an alert for removing one, then hands each
 * service call to a named worker flow. The sheet's accepted signal feeds addNotesPanelPostClicked,
 * which splits the tags and starts an "addNote" flow. That flow posts through the connector and,
 * only when the post succeeds, queues the created and broadcast streams for renewal in the shared
 * SyncState. The alert's Ok starts a "removeNote" flow with the note's feed ID. m_sheet points at
 * whichever sheet or alert opened last and turns null once that widget is deleted on close.
 */
#include "app/articles/NotesSheet.h"

#include "app/core/SubscriptionRules.h"
#include "data/reader/GoogleConnector.h"
#include "platform/NotificationCenter.h"
#include "reading/ui/PlainText.h"
#include "sync/SyncState.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

namespace tavik {

const QString NotesSheet::CreatedStream = QStringLiteral("user/-/state/com.google/created");
const QString NotesSheet::BroadcastStream = QStringLiteral("user/-/state/com.google/broadcast");

NotesSheet::NotesSheet(std::shared_ptr<GoogleConnector> connector, SyncState &state,
                       QWidget *window, QObject *parent)
    : QObject(parent)
    , m_connector(std::move(connector))
    , m_state(state)
    , m_window(window)
{ }

void NotesSheet::addNotesClicked()
{
    auto *sheet = new QDialog(m_window);
    sheet->setObjectName(QStringLiteral("addNotesPanel"));
    // The sheet deletes itself on close, so each call builds a fresh one.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    auto *note = new QPlainTextEdit(sheet);
    note->setObjectName(QStringLiteral("addNotesNote"));
    // The handed-over text serves one opening.
    note->setPlainText(m_serviceNote);
    // Cleared right after use, so a later opening starts empty unless setServiceNote is called
    // again first.
    m_serviceNote.clear();
    auto *title = new QLineEdit(sheet);
    title->setObjectName(QStringLiteral("addNotesTitle"));
    auto *tags = new QLineEdit(sheet);
    tags->setObjectName(QStringLiteral("addNotesTags"));
    auto *share = new QCheckBox(tr("Share note"), sheet);
    share->setObjectName(QStringLiteral("addNotesShareNoteButton"));
    // Sharing starts ticked on every opening.
    share->setChecked(true);
    auto *expand = new QToolButton(sheet);
    expand->setObjectName(QStringLiteral("addNotesExpandButton"));
    expand->setCheckable(true);
    expand->setArrowType(Qt::RightArrow);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, sheet);
    buttons->addButton(tr("Post"), QDialogButtonBox::AcceptRole);
    auto *form = new QFormLayout(sheet);
    form->addRow(tr("Note:"), note);
    form->addRow(expand, share);
    form->addRow(tr("Title:"), title);
    form->addRow(tr("Tags:"), tags);
    form->addRow(buttons);
    // Shows or hides the title and tags rows and turns the arrow to match. adjustSize then lets
    // the sheet grow or shrink to the rows now visible.
    const auto disclose = [form, title, tags, expand, sheet](bool open) {
        expand->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        form->setRowVisible(title, open);
        form->setRowVisible(tags, open);
        sheet->adjustSize();
    };
    // Collapsed by direct call, because an unchecked button emits no toggled signal to set this
    // state.
    disclose(false);
    connect(expand, &QToolButton::toggled, sheet, disclose);
    connect(buttons, &QDialogButtonBox::accepted, sheet, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, sheet, &QDialog::reject);
    // Only Post reaches the handler. The widgets' values are read at that moment, not when the
    // sheet opened.
    connect(sheet, &QDialog::accepted, this, [this, note, title, tags, share] {
        addNotesPanelPostClicked(note->toPlainText(), title->text(), tags->text(),
                                 share->isChecked());
    });
    m_sheet = sheet;
    sheet->open();
}

void NotesSheet::addNotesPanelPostClicked(const QString &note, const QString &title,
                                          const QString &tags, bool share)
{
    // The worker lambda captures a copy of the shared pointer and a raw pointer to the state,
    // never this. The SyncState behind the reference must therefore outlive the flow.
    auto connector = m_connector;
    SyncState *state = &m_state;
    // The tag text is split on the calling thread, before the flow starts.
    const QStringList tagList = SubscriptionRules::splitTags(tags);
    m_flows.start(QStringLiteral("addNote"), [connector, state, note, title, tagList, share] {
        // A failed post leaves the renew list untouched.
        if (!connector->addNote(note, title, tagList, share))
            return;
        // The notification is posted only while the created stream is the current feed.
        if (state->currentFeed() == CreatedStream)
            NotificationCenter::defaultCenter().postNotification(QStringLiteral("fireunreadtimer"));
        // Both streams are queued after every successful post, whatever the share setting.
        state->addToRenewArray(CreatedStream);
        state->addToRenewArray(BroadcastStream);
    });
}

void NotesSheet::removeNoteClicked(const ArticlePtr &note)
{
    // A null note opens no alert.
    if (!note)
        return;
    auto *alert = new QMessageBox(QMessageBox::Warning, tr("Remove note"), tr("Remove note"),
                                  QMessageBox::Ok | QMessageBox::Cancel, m_window);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->setDefaultButton(QMessageBox::Ok);
    alert->setInformativeText(tr("Remove note '%1'?").arg(note->title()));
    // The title is the note's own text: never read as markup.
    PlainText::apply(alert);
    // The ID is copied now, so the later callback holds no reference to the article.
    const QString itemId = note->feedID();
    connect(alert, &QMessageBox::finished, this, [this, itemId](int result) {
        // Cancel, or closing the alert any other way, removes nothing.
        if (result != QMessageBox::Ok)
            return;
        auto connector = m_connector;
        // The removal's result is not examined, and no stream is queued for renewal.
        m_flows.start(QStringLiteral("removeNote"),
                      [connector, itemId] { connector->removeNote(itemId); });
    });
    m_sheet = alert;
    alert->open();
}

} // namespace tavik
