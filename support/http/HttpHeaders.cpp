/*
 * Keeps header fields as an ordered list of name/value pairs and answers each lookup with a linear
 * scan that compares names without regard to case, so "content-type" finds "Content-Type".
 */
#include "support/http/HttpHeaders.h"

namespace tavik {

namespace {
bool sameName(const QByteArray &a, const QByteArray &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}
} // namespace

HttpHeaders::HttpHeaders(std::initializer_list<Field> fields)
    : m_fields(fields)
{ }

QByteArray HttpHeaders::value(const QByteArray &name) const
{
    for (const Field &field : m_fields) {
        if (sameName(field.first, name))
            return field.second;
    }
    return {};
}

bool HttpHeaders::contains(const QByteArray &name) const
{
    for (const Field &field : m_fields) {
        if (sameName(field.first, name))
            return true;
    }
    return false;
}

void HttpHeaders::set(const QByteArray &name, const QByteArray &value)
{
    remove(name);
    // The new field goes to the end of the order rather than taking the old one's place.
    m_fields.append({ name, value });
}

void HttpHeaders::append(const QByteArray &name, const QByteArray &value)
{
    // Earlier fields of the same name stay, so value still returns the first of them.
    m_fields.append({ name, value });
}

void HttpHeaders::remove(const QByteArray &name)
{
    m_fields.removeIf([&](const Field &field) { return sameName(field.first, name); });
}

} // namespace tavik
