#pragma once

#include "data/archives/ListReplyArchive.h"

namespace tavik {

// The account's archives of the last good list replies: each key's file
// ("<key>.db" in the account folder, DataStorer) holds a keyed archive whose
// root is the reply text.
class PersistentReplyArchive : public ListReplyArchive
{
public:
    void storeReply(const QString &key, const QString &text) override;
    // Null for a missing file and for one that is not an archive of a text.
    QString loadReply(const QString &key) override;
};

} // namespace tavik
