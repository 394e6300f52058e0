#pragma once

#include <QString>

namespace tavik {

// Where the list fetchers keep the last good reply of each list (the
// per-account archives). The fetchers depend on this port so that the choice
// between a fresh reply and the archived one stays a pure, testable step.
class ListReplyArchive
{
public:
    virtual ~ListReplyArchive() = default;

    // Keeps `text` as the last good reply under `key` ("unreadCounts", ...).
    virtual void storeReply(const QString &key, const QString &text) = 0;
    // The text last kept under `key`; null when there is none or it cannot be
    // read back.
    virtual QString loadReply(const QString &key) = 0;
};

} // namespace tavik
