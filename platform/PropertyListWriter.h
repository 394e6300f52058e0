#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QVariant>
#include <QXmlStreamWriter>

namespace tavik {

// One write of an XML property list (PropertyList::write()), tab-indented
// like the files other tools write.
class PropertyListWriter
{
public:
    explicit PropertyListWriter(QByteArray *output);

    // False when some value has no property-list form; the output is then
    // incomplete and must be discarded.
    bool writeDocument(const QVariant &value);

private:
    bool writeValue(const QVariant &value, int depth);
    bool writeDict(const QVariantMap &map, int depth);
    bool writeArray(const QVariantList &list, int depth);
    bool writeDate(const QDateTime &date);
    void writeTextElement(const QString &name, const QString &text);
    static QString realText(double number);

    QXmlStreamWriter m_xml;
};

} // namespace tavik
