#pragma once

#include "data/ListReplyArchive.h"

#include <QByteArray>
#include <QString>

namespace tavik {

// Fetches the unread counts. This is the reply half: what the fetch answers for the
// body it received, falling back to the archive kept under archiveKey.
class UnreadCounts
{
public:
    static const QString archiveKey; // "unreadCounts"

    static QString textForReply(const QByteArray &body, ListReplyArchive &archive);
};

} // namespace tavik
