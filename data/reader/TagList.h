#pragma once

#include "data/archives/ListReplyArchive.h"

#include <QByteArray>
#include <QString>

namespace tavik {

class GoogleConnector;

// Fetches the tag list. This is the reply half: what the fetch answers for the
// body it received, falling back to the archive kept under archiveKey.
class TagList
{
public:
    static const QString archiveKey; // "allTags"

    static QString textForReply(const QByteArray &body, ListReplyArchive &archive);

    // The request half (TagListRequest.cpp): the client that signs the request and
    // keeps the archives; not owned.
    explicit TagList(GoogleConnector *googcon = nullptr)
        : m_googcon(googcon)
    { }
    void setGoogcon(GoogleConnector *googcon) { m_googcon = googcon; }
    GoogleConnector *googcon() const { return m_googcon; }
    // The reply as XML text, else the archived one, else "".
    QString getTagList();

private:
    GoogleConnector *m_googcon = nullptr;
};

} // namespace tavik
