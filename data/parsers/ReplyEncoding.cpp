#include "data/parsers/ReplyEncoding.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <cstdint>
#include <memory>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

namespace tavik {

namespace {

bool namesUtf8(const QByteArray &encoding)
{
    const QByteArray name = encoding.trimmed().toLower();
    return name == "utf-8" || name == "utf8";
}

// The value after `name=` in `text`, unquoted; null when absent.
QByteArray parameterValue(const QByteArray &text, qsizetype from)
{
    qsizetype at = from;
    while (at < text.size() && (text.at(at) == ' ' || text.at(at) == '\t'))
        ++at;
    if (at >= text.size())
        return {};
    const char quote = text.at(at);
    if (quote == '"' || quote == '\'') {
        const qsizetype end = text.indexOf(quote, at + 1);
        return end < 0 ? QByteArray() : text.mid(at + 1, end - at - 1);
    }
    qsizetype end = at;
    while (end < text.size() && text.at(end) != ';' && text.at(end) != ' '
           && text.at(end) != '\t')
        ++end;
    return text.mid(at, end - at);
}

// Writes U+FFFD for every byte sequence the encoding does not define, as
// ICU's own substitution does for most converters. Not for all: those built
// from mapping tables (Shift_JIS, EUC-KR, ...) write their substitution
// character, U+001A, for a single byte, a control character that the XML
// readers then leave out, and the byte would vanish without a trace.
void substituteReplacementCharacter(const void *, UConverterToUnicodeArgs *arguments, const char *,
                                    int32_t, UConverterCallbackReason reason, UErrorCode *status)
{
    // The later reasons (reset, close, clone) carry no bytes.
    if (reason > UCNV_IRREGULAR)
        return;
    static const UChar Replacement = 0xFFFD;
    *status = U_ZERO_ERROR;
    ucnv_cbToUWriteUChars(arguments, &Replacement, 1, 0, status);
}

// `bytes` read in `encoding` (an ICU converter name), as UTF-8; null when
// ICU does not know the encoding or the bytes are too many to convert at once.
QByteArray asUtf8(QByteArrayView bytes, const char *encoding)
{
    if (bytes.size() > INT32_MAX / 2)
        return {};
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UConverter, void (*)(UConverter *)> converter(
        ucnv_open(encoding, &status), ucnv_close);
    if (U_FAILURE(status) || !converter)
        return {};
    ucnv_setToUCallBack(converter.get(), substituteReplacementCharacter, nullptr, nullptr, nullptr,
                        &status);
    if (U_FAILURE(status))
        return {};
    QString text(bytes.size() + 1, Qt::Uninitialized);
    const auto convert = [&] {
        status = U_ZERO_ERROR;
        return ucnv_toUChars(converter.get(), reinterpret_cast<UChar *>(text.data()),
                             int32_t(text.size()), bytes.data(), int32_t(bytes.size()), &status);
    };
    int32_t length = convert();
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        text.resize(length + 1);
        length = convert();
    }
    if (U_FAILURE(status))
        return {};
    text.truncate(length);
    return text.toUtf8();
}

} // namespace

QByteArray ReplyEncoding::charsetOf(const QByteArray &contentType)
{
    const QList<QByteArray> parameters = contentType.split(';');
    for (qsizetype i = 1; i < parameters.size(); ++i) {
        const QByteArray parameter = parameters.at(i).trimmed();
        const qsizetype equals = parameter.indexOf('=');
        if (equals > 0 && parameter.left(equals).trimmed().toLower() == "charset") {
            const QByteArray value = parameterValue(parameter, equals + 1);
            return value.isEmpty() ? QByteArray() : value;
        }
    }
    return {};
}

QByteArray ReplyEncoding::declaredEncoding(const QByteArray &bytes)
{
    // The declaration comes first, and is short.
    if (!bytes.startsWith("<?xml"))
        return {};
    const qsizetype end = bytes.indexOf("?>");
    if (end < 0 || end > 256)
        return {};
    const QByteArray declaration = bytes.left(end);
    const qsizetype name = declaration.indexOf("encoding");
    if (name < 0)
        return {};
    qsizetype at = name + 8;
    while (at < declaration.size() && declaration.at(at) == ' ')
        ++at;
    if (at >= declaration.size() || declaration.at(at) != '=')
        return {};
    const QByteArray value = parameterValue(declaration, at + 1);
    return value.isEmpty() ? QByteArray() : value;
}

QByteArray ReplyEncoding::fromNamedEncoding(const QByteArray &bytes, const QByteArray &encoding)
{
    if (encoding.isEmpty() || namesUtf8(encoding) || bytes.isValidUtf8())
        return {};
    return asUtf8(bytes, encoding.constData());
}

QByteArray ReplyEncoding::fromUtf16Or32(const QByteArray &bytes)
{
    // The byte-order marks first: FF FE 00 00 is UTF-32's, not UTF-16's
    // followed by U+0000, which XML has no place for.
    static const struct
    {
        QByteArrayView begins;
        const char *encoding; // null: an octet order no converter reads
        qsizetype mark;
    } forms[] = {
        { QByteArrayView("\x00\x00\xFE\xFF", 4), "UTF-32BE", 4 },
        { QByteArrayView("\xFF\xFE\x00\x00", 4), "UTF-32LE", 4 },
        { QByteArrayView("\x00\x00\xFF\xFE", 4), nullptr, 0 },
        { QByteArrayView("\xFE\xFF\x00\x00", 4), nullptr, 0 },
        { QByteArrayView("\xFE\xFF", 2), "UTF-16BE", 2 },
        { QByteArrayView("\xFF\xFE", 2), "UTF-16LE", 2 },
        { QByteArrayView("\x00\x00\x00<", 4), "UTF-32BE", 0 },
        { QByteArrayView("<\x00\x00\x00", 4), "UTF-32LE", 0 },
        { QByteArrayView("\x00\x00<\x00", 4), nullptr, 0 },
        { QByteArrayView("\x00<\x00\x00", 4), nullptr, 0 },
        { QByteArrayView("\x00<\x00?", 4), "UTF-16BE", 0 },
        { QByteArrayView("<\x00?\x00", 4), "UTF-16LE", 0 },
    };
    for (const auto &form : forms) {
        if (!QByteArrayView(bytes).startsWith(form.begins))
            continue;
        if (form.encoding == nullptr)
            return QByteArray("");
        const QByteArray text = asUtf8(QByteArrayView(bytes).sliced(form.mark), form.encoding);
        return text.isNull() ? QByteArray("") : text;
    }
    return {};
}

QByteArray ReplyEncoding::bodyAsUtf8(const QByteArray &body, const QByteArray &contentType)
{
    // Bytes in an octet order nothing reads go on as they came, for the
    // reader to refuse.
    const QByteArray unicode = fromUtf16Or32(body);
    if (!unicode.isNull())
        return unicode.isEmpty() ? body : unicode;
    const QByteArray charset = charsetOf(contentType);
    if (charset.isEmpty() || namesUtf8(charset))
        return body;
    const QByteArray converted = fromNamedEncoding(body, charset);
    return converted.isNull() ? body : converted;
}

} // namespace tavik
