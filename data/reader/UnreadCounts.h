#pragma once

#include "data/archives/ListReplyArchive.h"

#include <QByteArray>
#include <QString>

namespace tavik {

class GoogleConnector;

// Fetches the unread counts. This is the reply half: what the fetch answers for the
// body it received, falling back to the archive kept under archiveKey.
class UnreadCounts
{
public:
    static const QString archiveKey; // "unreadCounts"

    static QString textForReply(const QByteArray &body, ListReplyArchive &archive);

    // The request half (UnreadCountsRequest.cpp): the client that signs the request and
    // keeps the archives; not owned.
    explicit UnreadCounts(GoogleConnector *googcon = nullptr)
        : m_googcon(googcon)
    { }
    void setGoogcon(GoogleConnector *googcon) { m_googcon = googcon; }
    GoogleConnector *googcon() const { return m_googcon; }
    // The reply as XML text, else the archived one, else "".
    QString getUnreadCounts();

private:
    GoogleConnector *m_googcon = nullptr;
};

} // namespace tavik
