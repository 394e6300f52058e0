#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

namespace tavik {

// One request as the test server received it.
struct TestHttpRequest
{
    QByteArray method;
    // The request target as sent, and its two halves around the first "?",
    // still percent-encoded.
    QByteArray target;
    QByteArray path;
    QByteArray query;
    QByteArray version;
    QList<QPair<QByteArray, QByteArray>> headers;
    // Decoded from Content-Length or chunked framing.
    QByteArray body;
    // 1 for the first connection the server accepted, 2 for the next, ...
    int connectionNumber = 0;

    // The first header of that name (any case), or a null array.
    QByteArray header(const QByteArray &name) const
    {
        for (const auto &field : headers) {
            if (field.first.compare(name, Qt::CaseInsensitive) == 0)
                return field.second;
        }
        return {};
    }
    bool hasHeader(const QByteArray &name) const { return !header(name).isNull(); }
};

} // namespace tavik
