#pragma once

#include "data/archives/ListReplyArchive.h"
#include "data/reader/ArchivedListRead.h"
#include "data/store/GuardedField.h"

#include <QByteArray>
#include <QString>

namespace tavik {

class GoogleConnector;

// Fetches one of the lists that fall back to the account's archive of the
// last good reply: the unread counts or the tag list, one row each of the
// table below. The answer is the reply as XML text when it is in the
// service's object form (and then archived), else the archived reply, else "".
class ListFetcher
{
public:
    enum class List {
        UnreadCounts,
        TagList,
    };

    // The read a fetch of `list` makes.
    static const ArchivedListRead &definition(List list);

    // What a fetch answers for the body it received (empty when none came).
    static QString textForReply(List list, const QByteArray &body, ListReplyArchive &archive);

    // `googcon` signs the request and keeps the archives; not owned.
    explicit ListFetcher(List list, GoogleConnector *googcon = nullptr)
        : m_list(list)
        , m_googcon(googcon)
    { }

    void setGoogcon(GoogleConnector *googcon) { m_googcon.set(googcon); }
    GoogleConnector *googcon() const { return m_googcon.get(); }

    // "" without a client.
    QString fetch() const;

private:
    const List m_list;
    GuardedField<GoogleConnector *> m_googcon;
};

} // namespace tavik
