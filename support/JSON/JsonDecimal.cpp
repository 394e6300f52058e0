#include "support/JSON/JsonDecimal.h"

#include <QDebug>

namespace tavik {

namespace {

// Converters must exist before the first QVariant holding a decimal is asked
// for a double or a string; every constructor passes through here, so the
// registration happens exactly once and before any such QVariant exists.
void ensureConvertersRegistered()
{
    static const bool registered = [] {
        QMetaType::registerConverter<JsonDecimal, double>(
            [](const JsonDecimal &decimal) { return decimal.toDouble(); });
        QMetaType::registerConverter<JsonDecimal, QString>(&JsonDecimal::toString);
        return true;
    }();
    Q_UNUSED(registered);
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

JsonDecimal::JsonDecimal()
{
    ensureConvertersRegistered();
}

JsonDecimal::JsonDecimal(QByteArray text)
    : m_text(std::move(text))
{
    ensureConvertersRegistered();
}

std::optional<JsonDecimal> JsonDecimal::fromText(QByteArrayView text)
{
    if (!isNumberText(text))
        return std::nullopt;
    return JsonDecimal(text.toByteArray());
}

double JsonDecimal::toDouble(bool *ok) const
{
    // QByteArray::toDouble is locale-independent, which JSON text needs.
    return m_text.toDouble(ok);
}

bool JsonDecimal::isNumberText(QByteArrayView text)
{
    const char *p = text.data();
    const char *end = p + text.size();
    auto digits = [&] {
        const char *start = p;
        while (p < end && isDigit(*p))
            ++p;
        return p > start;
    };
    if (p < end && *p == '-')
        ++p;
    if (p < end && *p == '0')
        ++p;
    else if (!digits())
        return false;
    if (p < end && *p == '.') {
        ++p;
        if (!digits())
            return false;
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < end && (*p == '+' || *p == '-'))
            ++p;
        if (!digits())
            return false;
    }
    return p == end;
}

QDebug operator<<(QDebug debug, const JsonDecimal &decimal)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "JsonDecimal(" << decimal.text().constData() << ')';
    return debug;
}

} // namespace tavik
