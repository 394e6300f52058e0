/*
 * Reads the main group of a desktop entry file into a DesktopEntry and turns a file's relative
 * path into its desktop id; parse passes the Name and Icon values through the local unescaped
 * before storing them.
 */
#include "app/core/DesktopEntry.h"

namespace tavik {

namespace {

const QByteArray MainGroup = "[Desktop Entry]";

// The string escapes of desktop entry values: \s \n \t \r \\.
QString unescaped(const QByteArray &value)
{
    // The UTF-8 bytes are decoded first, so escapes are resolved on characters; e.g. "a\sb"
    // becomes "a b". A backslash at the very end is kept as it is.
    const QString text = QString::fromUtf8(value);
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\\') || i + 1 == text.size()) {
            result += c;
            continue;
        }
        const QChar next = text.at(++i);
        switch (next.unicode()) {
        case 's':
            result += QLatin1Char(' ');
            break;
        case 'n':
            result += QLatin1Char('\n');
            break;
        case 't':
            result += QLatin1Char('\t');
            break;
        case 'r':
            result += QLatin1Char('\r');
            break;
        // Any other escaped character stands for itself without the backslash: "\\" gives one
        // backslash, "\;" gives ";".
        default:
            result += next;
            break;
        }
    }
    return result;
}

} // namespace

std::optional<DesktopEntry> DesktopEntry::parse(const QByteArray &text)
{
    DesktopEntry entry;
    bool inMainGroup = false;
    bool sawMainGroup = false;
    bool hasName = false;
    for (const QByteArray &rawLine : text.split('\n')) {
        // Trimming also drops a trailing "\r", so files with CRLF line ends parse the same way.
        const QByteArray line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            // Keys of a group given twice belong to its first appearance only.
            inMainGroup = line == MainGroup && !sawMainGroup;
            sawMainGroup = sawMainGroup || inMainGroup;
            continue;
        }
        if (!inMainGroup)
            continue;
        const qsizetype equals = line.indexOf('=');
        // Skips lines with no "=" (-1) and lines starting with it (0), which have no key.
        if (equals <= 0)
            continue;
        const QByteArray key = line.left(equals).trimmed();
        const QByteArray value = line.mid(equals + 1).trimmed();
        // Localised keys such as "Name[de]" never equal "Name"; the first plain Name wins, while
        // the keys below take their last value.
        if (key == "Name" && !hasName) {
            entry.name = unescaped(value);
            hasName = true;
        } else if (key == "Icon") {
            entry.icon = unescaped(value);
        } else if (key == "MimeType") {
            entry.mimeTypes.clear();
            // "text/xml;;application/rss+xml;" yields two types: empty pieces between or after
            // separators are dropped.
            for (const QByteArray &type : value.split(';')) {
                if (!type.trimmed().isEmpty())
                    entry.mimeTypes.append(QString::fromUtf8(type.trimmed()));
            }
        } else if (key == "Hidden") {
            // Only the exact text "true" sets the flag; "True" or "1" leave it false.
            entry.hidden = value == "true";
        } else if (key == "NoDisplay") {
            entry.noDisplay = value == "true";
        }
    }
    // An empty "Name=" counts as no name.
    if (!sawMainGroup || !hasName || entry.name.isEmpty())
        return std::nullopt;
    return entry;
}

QString DesktopEntry::desktopId(const QString &relativePath)
{
    QString id = relativePath;
    id.replace(QLatin1Char('/'), QLatin1Char('-'));
    return id;
}

} // namespace tavik
