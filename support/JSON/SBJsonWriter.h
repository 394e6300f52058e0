#pragma once

#include "support/JSON/JsonValues.h"
#include "support/JSON/SBJsonBase.h"

#include <QCoreApplication>
#include <QVariant>

namespace tavik {

// Writes the value model of JsonValues.h as JSON text. Besides it, the writer
// takes the Qt containers and scalars a caller naturally has: QVariantHash
// (as an object), QStringList (as an array), any integer type, float and
// double. The top level must be an object or an array. Failures return a
// null QString and leave the error trace filled.
class SBJsonWriter : public SBJsonBase
{
    Q_DECLARE_TR_FUNCTIONS(SBJsonWriter)

public:
    QString stringWithObject(const QVariant &value);
    QString stringWithObject(const QVariant &value, Error *error);

    // Object members in ascending key order. A QVariantMap is ordered by key
    // anyway; this matters for QVariantHash.
    bool sortKeys() const { return m_sortKeys; }
    void setSortKeys(bool sortKeys) { m_sortKeys = sortKeys; }

    // One element or member per line, indented by two blanks per level, with
    // " : " between key and value.
    bool humanReadable() const { return m_humanReadable; }
    void setHumanReadable(bool humanReadable) { m_humanReadable = humanReadable; }

private:
    bool appendValue(const QVariant &value, QString &json);
    bool appendArray(const QVariantList &elements, QString &json);
    template<typename Map> bool appendDictionary(const Map &members, QString &json);
    bool appendNumber(const QVariant &value, QString &json);
    void appendIndent(QString &json) const;

    bool m_sortKeys = false;
    bool m_humanReadable = false;
};

// The text of a string as a JSON string literal, quotes included.
void appendJsonString(const QString &text, QString &json);

} // namespace tavik
