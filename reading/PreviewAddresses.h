#pragma once

#include <QString>
#include <QUrl>

namespace tavik {

// The addresses of the article view's own URL scheme: the page being shown,
// the chosen design's files and the image cache's files by hash name. The
// scheme serves these and nothing else, so a page never reaches a local file
// by its path.
class PreviewAddresses
{
public:
    static constexpr const char *Scheme = "tvkpreview";
    static constexpr const char *Host = "local";

    // "tvkpreview://local/page/<n>": one address per page shown.
    static QString page(quint64 number);
    // "tvkpreview://local/design/style.css".
    static QString stylesheet();
    // "tvkpreview://local/images/<32 upper-case hex digits>".
    static QString cachedImage(const QString &hash);

    enum class Kind { None, Page, DesignFile, CachedImage };

    struct Target
    {
        Kind kind = Kind::None;
        // The page number's text, the design file's name, or the hash.
        QString name;
        bool operator==(const Target &) const = default;
    };

    // What an address asks the scheme for. Kind::None for anything else: other
    // schemes or hosts, queries, file names with a path, a leading dot or
    // characters outside letters, digits, "-", "_" and ".", hashes that are
    // not 32 upper-case hex digits.
    static Target resolve(const QUrl &url);
};

} // namespace tavik
