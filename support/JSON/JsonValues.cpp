/*
 * Helpers of the JSON value model: the null marker, type tests on a QVariant's metatype, and a
 * one-line text of an error trace for logs.
 */
#include "support/JSON/JsonValues.h"

#include <QStringList>

namespace tavik {

const QString SBJsonErrorDomain = QStringLiteral("org.tavik.JSON.ErrorDomain");

QVariant jsonNull()
{
    return QVariant::fromValue(nullptr);
}

bool isJsonNull(const QVariant &value)
{
    // An invalid QVariant has a different metatype, so it never counts as JSON null.
    return value.metaType() == QMetaType::fromType<std::nullptr_t>();
}

bool isJsonDecimal(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<JsonDecimal>();
}

QString describeErrorTrace(const QList<Error> &trace)
{
    QStringList lines;
    lines.reserve(trace.size());
    for (const Error &error : trace)
        lines << QStringLiteral("Error Domain=%1 Code=%2 \"%3\"")
                     .arg(error.domain())
                     .arg(error.code())
                     .arg(error.localizedDescription());
    // An empty trace gives "()".
    return QLatin1Char('(') + lines.join(QStringLiteral(", ")) + QLatin1Char(')');
}

} // namespace tavik
