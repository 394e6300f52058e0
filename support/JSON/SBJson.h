#pragma once

// The codec's everyday entry points. Include this header to read or write
// JSON; the classes behind it are for callers that need the error trace, a
// different nesting limit or the writer's layout options.

#include "support/JSON/JsonValues.h"
#include "support/JSON/SBJsonParser.h"
#include "support/JSON/SBJsonWriter.h"

namespace tavik {

// The object or array that a JSON text holds, or an invalid QVariant after
// logging the error trace as a warning. A fresh parser serves each call, so
// these are safe on any thread.
QVariant JSONValue(const QString &json);
QVariant JSONValue(const QByteArray &json);

// The JSON text of an object or array, or a null QString after logging the
// error trace as a warning.
QString JSONRepresentation(const QVariant &value);

} // namespace tavik
