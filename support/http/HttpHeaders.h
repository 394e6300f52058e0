#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

namespace tavik {

// Header fields in the order they were set or received. Names compare
// without regard to case, as HTTP wants; repeated fields are kept.
class HttpHeaders
{
public:
    using Field = QPair<QByteArray, QByteArray>;

    HttpHeaders() = default;
    HttpHeaders(std::initializer_list<Field> fields);

    // The first field of that name, or a null array when there is none.
    QByteArray value(const QByteArray &name) const;
    bool contains(const QByteArray &name) const;

    // Replaces every field of that name by one field.
    void set(const QByteArray &name, const QByteArray &value);
    void append(const QByteArray &name, const QByteArray &value);
    void remove(const QByteArray &name);

    const QList<Field> &fields() const { return m_fields; }
    bool isEmpty() const { return m_fields.isEmpty(); }
    void clear() { m_fields.clear(); }

private:
    QList<Field> m_fields;
};

} // namespace tavik
