/*
 * Convenience wrappers. Each call builds its own parser or writer, returns its result, and on
 * failure logs the error trace as a warning.
 */
#include "support/JSON/SBJson.h"

#include "support/logging/DDLog.h"

namespace {
const int ddLogLevel = tavik::LOG_LEVEL_INFO;
}

namespace tavik {

namespace {

template<typename Input> QVariant valueOf(const Input &json)
{
    SBJsonParser parser;
    QVariant value = parser.objectWithString(json);
    // Failure is an invalid QVariant. A valid result is always an object or an array, because
    // parse rejects other values.
    if (!value.isValid())
        DDLogWarn(QStringLiteral("-JSONValue failed. Error trace is: %1")
                      .arg(describeErrorTrace(parser.errorTrace())));
    return value;
}

} // namespace

QVariant JSONValue(const QString &json)
{
    return valueOf(json);
}

QVariant JSONValue(const QByteArray &json)
{
    return valueOf(json);
}

QString JSONRepresentation(const QVariant &value)
{
    SBJsonWriter writer;
    QString json = writer.stringWithObject(value);
    // Only a null QString counts as failure; an empty one is returned without a warning.
    if (json.isNull())
        DDLogWarn(QStringLiteral("-JSONRepresentation failed. Error trace is: %1")
                      .arg(describeErrorTrace(writer.errorTrace())));
    return json;
}

} // namespace tavik
