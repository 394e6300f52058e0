#pragma once

#include "app/window/WorkerFlows.h"
#include "data/records/Article.h"

#include <QObject>
#include <QPointer>
#include <memory>

class QWidget;

namespace tavik {

class GoogleConnector;
class SyncState;

// The notes sheet: a note posted to the service (shared unless unticked),
// and the removal of the selected note after a confirmation.
class NotesSheet : public QObject
{
    Q_OBJECT

public:
    static const QString CreatedStream; // "user/-/state/com.google/created"
    static const QString BroadcastStream; // "user/-/state/com.google/broadcast"

    NotesSheet(std::shared_ptr<GoogleConnector> connector, SyncState &state, QWidget *window,
               QObject *parent = nullptr);

    // Text handed over from outside (the desktop's services), used by the
    // next opening only.
    void setServiceNote(const QString &text) { m_serviceNote = text; }
    // Opens the window-modal sheet, collapsed, sharing on.
    void addNotesClicked();
    // The sheet's Post.
    void addNotesPanelPostClicked(const QString &note, const QString &title, const QString &tags,
                                  bool share);
    // Asks, then removes the note at the service.
    void removeNoteClicked(const ArticlePtr &note);

    QWidget *openSheet() const { return m_sheet; }
    bool isIdle() const { return m_flows.isIdle(); }

private:
    std::shared_ptr<GoogleConnector> m_connector;
    SyncState &m_state;
    QWidget *m_window;
    QString m_serviceNote;
    QPointer<QWidget> m_sheet;
    WorkerFlows m_flows;
};

} // namespace tavik
