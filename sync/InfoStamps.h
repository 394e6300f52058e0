#pragma once

#include <QString>

namespace tavik {

// The engine's stamps in the `info` table: Unix seconds as decimal text, one
// row per type.
class InfoStamps
{
public:
    InfoStamps() = delete;

    static inline const QString LastArticlesIDRefresh = QStringLiteral("lastArticlesIDRefresh");
    static inline const QString LastArticlesStateRefresh
        = QStringLiteral("lastArticlesStateRefresh");
    static inline const QString LastFriendsShareRefresh
        = QStringLiteral("lastFriendsShareRefresh");
    static inline const QString LastFolderTagsRefresh = QStringLiteral("lastFolderTagsRefresh");

    // The stamp's text (the last row wins); null when there is no row.
    static QString read(const QString &type);
    // The stamp, or "0" when there is none (or it is empty).
    static QString readOrZero(const QString &type);
    // Nothing on a thread whose pass was stopped.
    static void write(const QString &type, qint64 unixSeconds);
};

} // namespace tavik
