#pragma once

#include "data/ListReplyArchive.h"

#include <QByteArray>
#include <QString>

namespace tavik {

// Fetches the tag list. This is the reply half: what the fetch answers for the
// body it received, falling back to the archive kept under archiveKey.
class TagList
{
public:
    static const QString archiveKey; // "allTags"

    static QString textForReply(const QByteArray &body, ListReplyArchive &archive);
};

} // namespace tavik
