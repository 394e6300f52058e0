#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

namespace tavik {

// "favicons.db": a property list from a site's host name to its icon as
// TIFF, read by the notices too. Several threads update it, so every write
// happens under one process-wide lock and merges into what the file holds
// at that moment: a later writer adds to an earlier one's icons instead of
// wiping them.
class FaviconStore
{
public:
    static constexpr const char *FileName = "favicons.db";

    // The file in the application's data folder when `path` is empty.
    explicit FaviconStore(const QString &path = QString());

    QString path() const { return m_path; }

    // Host → TIFF; empty for a missing or unreadable file.
    QMap<QString, QByteArray> read() const;
    // `icons` replace what the file holds for their hosts; `fallbacks` (the
    // stand-in icon) only fill hosts that have no icon yet. Written
    // atomically, owner-only. False when nothing could be written.
    bool merge(const QMap<QString, QByteArray> &icons,
               const QMap<QString, QByteArray> &fallbacks = {});

private:
    QString m_path;
};

} // namespace tavik
