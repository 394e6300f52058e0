/*
 * Reduces file names that come from the network to one safe file name, and creates files without
 * replacing existing ones. sanitizedFileName keeps only the last path component, strips control
 * and format characters and leading dots, and passes the result to fitName. fitName cuts the name
 * to MaximumNameBytes of UTF-8 while keeping the extension where it fits. numberedName reuses
 * fitName so that the "-n" suffix is never cut off. createExclusively walks the numbered names
 * with an exclusive open until one is free.
 */
#include "reading/DownloadFileNames.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tavik {

namespace {

bool isControlCharacter(QChar c)
{
    // Besides ASCII controls and DEL, every Unicode control (Cc) and format (Cf) character goes,
    // including invisible direction marks.
    return c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control
        || c.category() == QChar::Other_Format;
}

// Cuts `text` to at most `bytes` of UTF-8 without splitting a character.
QString cutToUtf8Bytes(const QString &text, qsizetype bytes)
{
    QString result;
    qsizetype used = 0;
    for (qsizetype i = 0; i < text.size();) {
        // A high surrogate followed by another unit is taken as a pair, so a character outside the
        // basic plane is never split in half.
        const qsizetype width = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString character = text.mid(i, width);
        const qsizetype length = character.toUtf8().size();
        // Stops at the first character that does not fit. Example: with one byte left, "é" (two
        // bytes in UTF-8) and everything after it is dropped.
        if (used + length > bytes)
            break;
        result += character;
        used += length;
        i += width;
    }
    return result;
}

// "name.ext" → ("name", ".ext"); a name whose only dot leads has no extension.
std::pair<QString, QString> splitExtension(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // dot -1 means no dot and 0 a leading one; in both cases the whole name is the stem.
    if (dot <= 0)
        return { fileName, QString() };
    return { fileName.left(dot), fileName.mid(dot) };
}

QString fitName(const QString &stem, const QString &extension)
{
    const qsizetype limit = DownloadFileNames::MaximumNameBytes;
    const qsizetype extensionBytes = extension.toUtf8().size();
    // An extension of 127 bytes or more would leave too little stem, so the name is cut as a
    // whole. Otherwise, for a 4-byte ".pdf" the stem keeps at most 251 bytes.
    if (extensionBytes >= limit / 2)
        return cutToUtf8Bytes(stem + extension, limit);
    return cutToUtf8Bytes(stem, limit - extensionBytes) + extension;
}

} // namespace

QString DownloadFileNames::sanitizedFileName(const QString &networkName)
{
    QString name = networkName;
    // Both separators count. Example: "a\\b/c.txt" becomes "c.txt".
    const qsizetype slash
        = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (slash >= 0)
        name = name.mid(slash + 1);
    name.removeIf(isControlCharacter);
    name = name.trimmed();
    qsizetype leadingDots = 0;
    while (leadingDots < name.size() && name.at(leadingDots) == QLatin1Char('.'))
        ++leadingDots;
    // Trimmed again because the dots may have hidden spaces. Example: "..  x" becomes "x".
    name = name.mid(leadingDots).trimmed();
    // Nothing usable was left, as for "...", "/" or an all-control name.
    if (name.isEmpty())
        return QStringLiteral("download");
    const auto [stem, extension] = splitExtension(name);
    return fitName(stem, extension);
}

QString DownloadFileNames::numberedName(const QString &fileName, int n)
{
    // Alternative 0 is the requested name itself, so the first try uses it unchanged.
    if (n == 0)
        return fileName;
    const auto [stem, extension] = splitExtension(fileName);
    // The number must survive the length limit, so the stem gives way.
    return fitName(stem, QLatin1Char('-') + QString::number(n) + extension);
}

int DownloadFileNames::createExclusively(const QString &path, QString *createdPath)
{
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    const QString fileName = info.fileName();
    // A path ending in a separator has no file name to create.
    if (fileName.isEmpty())
        return -1;
    // Tries n = 0 ... 9999, that is 10000 names at most.
    for (int n = 0; n <= MaximumAlternatives; ++n) {
        const QString candidate = QDir(folder).filePath(numberedName(fileName, n));
        const QByteArray encoded = QFile::encodeName(candidate);
        // 0666: the user's umask decides like for any file the user saves,
        // but a downloaded file is never executable.
        const int fd = ::open(encoded.constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            if (createdPath)
                *createdPath = candidate;
            return fd;
        }
        // Only an existing name moves on to the next number; any other error, such as a missing
        // folder or no permission, ends the search at once.
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

QString DownloadFileNames::destinationForSuggestedName(const QString &folderPath,
                                                       const QString &currentFilename,
                                                       const QString &suggestedName)
{
    QString name = sanitizedFileName(suggestedName);
    // Example: current "file.sitx" and suggested "file.sitx.txt" give "file.sitx". The size check
    // keeps a bare "txt"-like name from being emptied.
    if (QFileInfo(currentFilename).suffix().compare(QLatin1String("sitx"), Qt::CaseInsensitive) == 0
        && name.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive) && name.size() > 4)
        name.chop(4);
    // The sanitized name has no separators, so the result lies directly in folderPath.
    return QDir(folderPath).filePath(name);
}

} // namespace tavik
