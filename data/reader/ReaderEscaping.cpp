#include "data/reader/ReaderEscaping.h"

namespace tavik {

namespace {

bool mustEscapeInUrl(unsigned char byte)
{
    if (byte <= 0x20 || byte >= 0x7F)
        return true;
    switch (byte) {
    case '"':
    case '%':
    case '<':
    case '>':
    case '\\':
    case '^':
    case '`':
    case '{':
    case '|':
    case '}':
        return true;
    default:
        return false;
    }
}

// A stream id on the Atom stream also loses its brackets, and its "#",
// which would otherwise end the path and send the rest as a fragment.
bool mustEscapeInStreamId(unsigned char byte)
{
    return mustEscapeInUrl(byte) || byte == '[' || byte == ']' || byte == '#';
}

bool mustEscapeInForm(unsigned char byte)
{
    return byte == '&' || byte == '=' || byte == '+' || byte == '#' || byte == ';';
}

QString percentEncode(const QString &text, bool (*mustEscape)(unsigned char))
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QString out;
    out.reserve(utf8.size());
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (mustEscape(byte)) {
            out += QLatin1Char('%');
            out += QLatin1Char(hex[byte >> 4]);
            out += QLatin1Char(hex[byte & 0x0F]);
        } else {
            out += QLatin1Char(c);
        }
    }
    return out;
}

} // namespace

QString ReaderEscaping::escaped(const QString &text)
{
    return percentEncode(text, mustEscapeInUrl);
}

QString ReaderEscaping::formValue(const QString &text)
{
    return percentEncode(escaped(text), mustEscapeInForm);
}

QString ReaderEscaping::encodedHexString(const QString &text)
{
    QString out;
    out.reserve(text.size() * 3);
    for (const QChar unit : text)
        out += QLatin1Char('%') + QString::number(unit.unicode(), 16);
    return out;
}

QString ReaderEscaping::hexEscaped(const QString &text)
{
    return encodedHexString(escaped(text));
}

QString ReaderEscaping::escapedStreamId(const QString &text)
{
    return percentEncode(text, mustEscapeInStreamId);
}

QString ReaderEscaping::escapedStreamPath(const QString &text)
{
    return escapedPathDelimiters(escapedStreamId(text));
}

QString ReaderEscaping::escapedPathDelimiters(const QString &text)
{
    QString out = text;
    out.replace(QLatin1Char('?'), QLatin1String("%3F"));
    out.replace(QLatin1Char('@'), QLatin1String("%40"));
    out.replace(QLatin1Char('&'), QLatin1String("%26"));
    out.replace(QLatin1Char(' '), QLatin1String("%20"));
    out.replace(QLatin1Char(','), QLatin1String("%2C"));
    return out;
}

QString ReaderEscaping::markAllAsReadStream(const QString &streamId)
{
    QString stream = streamId;
    stream.remove(QStringLiteral("?xt=user/-/state/com.google/read"), Qt::CaseInsensitive);
    stream.remove(QStringLiteral("?xt=user/-/state/com.google/created"), Qt::CaseInsensitive);
    // A form value, not a path: escaped as every other value of a write. Once
    // the delimiters are replaced the text is plain ASCII without "&"; what
    // could still split the form or turn into a blank is = + # ;.
    return percentEncode(escapedPathDelimiters(escaped(stream)), mustEscapeInForm);
}

QString ReaderEscaping::streamQueryValue(const QString &streamId)
{
    QString out = escapedPathDelimiters(escapedStreamId(streamId));
    out.replace(QLatin1Char('/'), QLatin1String("%2F"));
    out.replace(QLatin1Char(':'), QLatin1String("%3A"));
    out.replace(QLatin1Char('='), QLatin1String("%3D"));
    return percentEncode(out, mustEscapeInForm);
}

} // namespace tavik
