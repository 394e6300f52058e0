/*
 * Finds a site's icon and returns it as TIFF bytes, or an empty array when it finds none. findIcon
 * first asks the host's root for favicon.ico, favicon.png and favicon.bmp in that order, each
 * through iconAt. It then fetches the page, decodes it with ICU in the charset its Content-Type
 * names, and resolves the page's shortcut-icon link against the page URL. fetch keeps two cases
 * apart: a null array means no reply came, and an empty one means a reply with no body.
 */
#include "sync/SiteIconFinder.h"

#include "support/http/HttpTransport.h"
#include "support/regex/RegexOperations.h"
#include "sync/ImageCodecPort.h"

#include <QStringList>
#include <memory>
#include <unicode/ucnv.h>

namespace tavik {

namespace {

const QString RelBeforeHref = QStringLiteral(
    "<.*?link rel=\"[sS][hH][oO][rR][tT][cC][uU][tT] [iI][cC][oO][nN]\".*?href=\"(.+?)\".*?>");
const QString HrefBeforeRel = QStringLiteral(
    "<.*?link href=\"(.+?)\".*?rel=\"[sS][hH][oO][rR][tT][cC][uU][tT] [iI][cC][oO][nN]\".*?>");

// Takes the charset parameter out of a Content-Type value, with quotes removed, or returns null
// when there is none; for example 'text/html; charset="ISO-8859-1"' gives ISO-8859-1.
QByteArray charsetOf(const QByteArray &contentType)
{
    for (const QByteArray &parameter : contentType.split(';')) {
        const QByteArray trimmed = parameter.trimmed();
        if (trimmed.toLower().startsWith("charset="))
            return trimmed.mid(8).trimmed().replace('"', "").replace('\'', "");
    }
    return {};
}

struct ConverterCloser
{
    void operator()(UConverter *converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// A charset ICU cannot open falls back to UTF-8, and an empty charset goes straight to UTF-8; the
// result is null only if UTF-8 fails to open as well.
Converter openConverter(const QByteArray &charset)
{
    UErrorCode status = U_ZERO_ERROR;
    if (!charset.isEmpty()) {
        Converter named(ucnv_open(charset.constData(), &status));
        if (U_SUCCESS(status))
            return named;
    }
    // The failed open left an error in status, and ICU calls do nothing when given a failure
    // status, so it has to be reset first.
    status = U_ZERO_ERROR;
    return Converter(ucnv_open("UTF-8", &status));
}

} // namespace

SiteIconFinder::SiteIconFinder(const ImageCodecPort &codec, const std::atomic<bool> *cancel)
    : m_codec(codec)
    , m_cancel(cancel)
{ }

QByteArray SiteIconFinder::fetch(const QUrl &url, double timeout, ReplyKind kind,
                                 QByteArray *contentType) const
{
    // Every other scheme counts as no reply and returns null, so findIcon stops before it decodes
    // anything.
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        return {};
    HttpRequest request;
    request.url = url;
    request.timeoutInterval = timeout;
    request.replyKind = kind;
    request.handleCookies = false;
    request.cancelFlag = m_cancel;
    const HttpResult result = HttpTransport::send(request);
    if (!result.hasReply())
        return {};
    if (contentType)
        *contentType = result.reply().headers.value("Content-Type");
    // Not null even when empty: a reply came.
    return result.reply().body.isNull() ? QByteArray("") : result.reply().body;
}

QByteArray SiteIconFinder::iconAt(const QUrl &url, double timeout) const
{
    const QByteArray data = fetch(url, timeout, ReplyKind::Icon);
    // Only bytes the codec accepts as an image are converted; a reply with an error page or an
    // empty body yields an empty array.
    return !data.isEmpty() && m_codec.isImage(data) ? m_codec.tiffData(data) : QByteArray();
}

QByteArray SiteIconFinder::findIcon(const QString &host, const QUrl &pageUrl,
                                    const Timeouts &timeouts) const
{
    const struct
    {
        const char *file;
        double timeout;
    } files[] = { { "favicon.ico", timeouts.ico },
                  { "favicon.png", timeouts.png },
                  { "favicon.bmp", timeouts.bmp } };
    for (const auto &file : files) {
        // The root files are always asked for over http, whatever scheme the page URL uses.
        const QUrl url(QStringLiteral("http://%1/%2").arg(host, QLatin1String(file.file)));
        if (const QByteArray icon = iconAt(url, file.timeout); !icon.isEmpty())
            return icon;
    }

    QByteArray contentType;
    const QByteArray page = fetch(pageUrl, timeouts.page, ReplyKind::Page, &contentType);
    // A null page means no reply came at all, while an empty one still goes on to decode as empty
    // text.
    if (page.isNull())
        return {};
    const QString text = decodePage(page, contentType);
    // A text shorter than two characters holds no tag worth searching.
    if (text.size() < 2)
        return {};
    const QString link = shortcutIconLink(text);
    if (link.isEmpty())
        return {};
    return iconAt(pageUrl.resolved(QUrl(link)), timeouts.page);
}

QString SiteIconFinder::decodePage(const QByteArray &body, const QByteArray &contentType)
{
    Converter converter = openConverter(charsetOf(contentType));
    if (!converter)
        return {};
    UErrorCode status = U_ZERO_ERROR;
    // A byte sequence the charset does not have means the page is not text.
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                        &status);
    // The limit keeps body.size() * 2 + 1 within int32_t, the type ICU takes for lengths.
    if (U_FAILURE(status) || body.size() > std::numeric_limits<int32_t>::max() / 2)
        return {};
    // No charset turns one byte into more than two UTF-16 units.
    QString text(body.size() * 2 + 1, Qt::Uninitialized);
    const int32_t length
        = ucnv_toUChars(converter.get(), reinterpret_cast<UChar *>(text.data()),
                        int32_t(text.size()), body.constData(), int32_t(body.size()), &status);
    if (U_FAILURE(status))
        return {};
    // The buffer was sized for the worst case, so it is cut to the number of UTF-16 units ICU
    // actually wrote.
    text.truncate(length);
    return text;
}

QString SiteIconFinder::shortcutIconLink(const QString &pageText)
{
    for (const QString &pattern : { RelBeforeHref, HrefBeforeRel }) {
        const QStringList captured = captureComponentsMatchedByRegex(pageText, pattern);
        // Index 0 holds the whole match and the last entry holds the href group, so at least two
        // entries are needed.
        if (captured.size() >= 2)
            return captured.last();
    }
    return {};
}

} // namespace tavik
