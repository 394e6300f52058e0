#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace tavik {

// Writes the reader service's own XML form: "object" elements holding
// "string", "number", "boolean" and "list" children told apart by their
// "name" attribute. No declaration and no whitespace, so a reply begins
// exactly with its first element ("<object><list name=", ...), which is what
// the client's good-reply tests look at.
class XmlObjectWriter
{
public:
    XmlObjectWriter &beginObject(const QString &name = QString());
    XmlObjectWriter &beginList(const QString &name);
    XmlObjectWriter &end();
    // A `name` that is empty writes the element without the attribute (the
    // bare strings of a "userIds" list).
    XmlObjectWriter &string(const QString &name, const QString &value);
    XmlObjectWriter &number(const QString &name, qint64 value);
    XmlObjectWriter &boolean(const QString &name, bool value);

    // Closes what is still open and returns the text.
    QByteArray finish();

private:
    void open(const char *element, const QString &name);
    QByteArray m_text;
    QList<QByteArray> m_open;
};

// `text` with &, <, >, " and ' written as entities.
QString xmlEscaped(const QString &text);

} // namespace tavik
