/*
 * Builds the preview scheme's three kinds of address from one shared base and parses incoming ones
 * back, accepting only the shapes the builders produce. resolve() checks the URL's parts, splits
 * its still-encoded path and passes the last segment to one of three strict name checks, chosen by
 * the folder.
 */
#include "reading/PreviewAddresses.h"

namespace tavik {

namespace {

QString base()
{
    return QStringLiteral("%1://%2/").arg(QLatin1String(PreviewAddresses::Scheme),
                                          QLatin1String(PreviewAddresses::Host));
}

bool isPlainFileName(const QString &name)
{
    // A leading dot rules out "." and ".." and hidden names; names over 255 characters are
    // refused, and the ASCII test keeps non-Latin letters out.
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || name.size() > 255)
        return false;
    for (const QChar c : name) {
        const bool plain = (c.unicode() < 0x80 && c.isLetterOrNumber()) || c == QLatin1Char('-')
            || c == QLatin1Char('_') || c == QLatin1Char('.');
        if (!plain)
            return false;
    }
    return true;
}

bool isHash(const QString &name)
{
    // Lower-case hex digits fail here.
    if (name.size() != 32)
        return false;
    for (const QChar c : name) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9'))
              || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return false;
    }
    return true;
}

bool isNumber(const QString &name)
{
    bool ok = false;
    name.toULongLong(&ok);
    // The first-character test refuses texts such as "+7" that the conversion may accept; a number
    // beyond 64 bits fails the conversion itself.
    return ok && !name.isEmpty() && name.at(0).isDigit();
}

} // namespace

QString PreviewAddresses::page(quint64 number)
{
    return base() + QStringLiteral("page/") + QString::number(number);
}

QString PreviewAddresses::stylesheet()
{
    return base() + QStringLiteral("design/style.css");
}

QString PreviewAddresses::cachedImage(const QString &hash)
{
    return base() + QStringLiteral("images/") + hash;
}

PreviewAddresses::Target PreviewAddresses::resolve(const QUrl &url)
{
    if (!url.isValid() || url.scheme() != QLatin1String(Scheme)
        || url.host() != QLatin1String(Host) || url.hasQuery() || !url.userInfo().isEmpty()
        || url.port() != -1)
        return {};
    // The path as sent: an encoded "/" or ".." must not turn into a path.
    const QStringList parts = url.path(QUrl::FullyEncoded).split(QLatin1Char('/'));
    // "/page/7" splits into "", "page" and "7"; exactly three parts means one folder and one name,
    // so "/page/7/" and "/a/b/c" fail.
    if (parts.size() != 3 || !parts.at(0).isEmpty())
        return {};
    const QString &folder = parts.at(1);
    const QString &name = parts.at(2);
    if (folder == QLatin1String("page") && isNumber(name))
        return { Kind::Page, name };
    if (folder == QLatin1String("design") && isPlainFileName(name))
        return { Kind::DesignFile, name };
    if (folder == QLatin1String("images") && isHash(name))
        return { Kind::CachedImage, name };
    return {};
}

} // namespace tavik
