#pragma once

#include <QByteArray>
#include <QVariant>
#include <QXmlStreamReader>
#include <optional>

namespace tavik {

// One read of an XML property list (PropertyList::read()). Every step answers
// nothing on anything unexpected, so the first fault ends the read.
class PropertyListReader
{
public:
    explicit PropertyListReader(const QByteArray &document);

    std::optional<QVariant> read();

private:
    bool acceptDocumentType() const;
    QXmlStreamReader::TokenType nextSignificant();
    std::optional<QVariant> readValue(int depth);
    std::optional<QVariant> readDict(int depth);
    std::optional<QVariant> readArray(int depth);
    std::optional<QString> readText();

    QXmlStreamReader m_xml;
};

} // namespace tavik
