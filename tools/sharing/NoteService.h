#pragma once

#include "tools/sharing/StandInService.h"

#include <QList>
#include <QStringList>
#include <memory>

namespace tavik {

// The note service's two stores as Thrift over HTTP, through the generated
// processors: "/edam/user" (checkVersion, authenticate) and
// "/edam/note/<shard>" (listNotebooks, createNote). Accounts, notebooks and
// notes are kept in memory ("demo"/"demo" to begin with, shard "s1", one
// default notebook). Wrong credentials throw INVALID_AUTH, an unknown token
// AUTH_EXPIRED, content that is not well-formed XML rooted at en-note
// ENML_VALIDATION. Every call is recorded with its arguments.
class NoteService : public StandInService
{
public:
    struct Notebook
    {
        QString guid;
        QString name;
        bool isDefault = false;
    };
    struct StoredNote
    {
        QString user;
        QString title;
        QString content;
        qint64 created = 0;
        QString notebookGuid; // null when the call sent none
    };

    NoteService();
    ~NoteService() override;

    // checkVersion answers true for this version only (1.14 to begin with).
    void setAcceptedVersion(qint16 major, qint16 minor);
    void setNotebooks(const QString &user, const QList<Notebook> &notebooks);
    QList<StoredNote> notes();
    // "checkVersion(Cocoa EDAMTest,1,14)", "authenticate(demo,demo,tavik,...)",
    // "listNotebooks(<token>)", "createNote(<token>,<title>)", in order.
    QStringList calls();

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace tavik
