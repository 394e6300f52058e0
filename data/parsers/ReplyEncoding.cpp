#include "data/parsers/ReplyEncoding.h"

#include <QList>
#include <QString>
#include <cstdint>
#include <memory>
#include <unicode/ucnv.h>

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
    if (encoding.isEmpty() || namesUtf8(encoding) || bytes.isValidUtf8()
        || bytes.size() > INT32_MAX / 2)
        return {};
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UConverter, void (*)(UConverter *)> converter(
        ucnv_open(encoding.constData(), &status), ucnv_close);
    if (U_FAILURE(status) || !converter)
        return {};
    // Illegal and unmapped bytes read as U+FFFD (the default substitution).
    QString text(bytes.size() + 1, Qt::Uninitialized);
    const auto convert = [&] {
        status = U_ZERO_ERROR;
        return ucnv_toUChars(converter.get(), reinterpret_cast<UChar *>(text.data()),
                             int32_t(text.size()), bytes.constData(), int32_t(bytes.size()),
                             &status);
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

QByteArray ReplyEncoding::bodyAsUtf8(const QByteArray &body, const QByteArray &contentType)
{
    const QByteArray charset = charsetOf(contentType);
    if (charset.isEmpty() || namesUtf8(charset))
        return body;
    const QByteArray converted = fromNamedEncoding(body, charset);
    return converted.isNull() ? body : converted;
}

} // namespace tavik
