#pragma once

#include "platform/Error.h"
#include "support/http/HttpHeaders.h"

#include <QByteArray>
#include <QUrl>

namespace tavik {

// The server's answer, whatever its status: an error status keeps its body.
struct HttpReply
{
    int statusCode = 0;
    HttpHeaders headers;
    QByteArray body;
    // The URL that answered, after any redirects.
    QUrl url;
};

// Either a reply or a transport error, never both. "No reply" (an error) and
// a reply with an empty body are different results.
class HttpResult
{
public:
    HttpResult(HttpReply reply)
        : m_reply(std::move(reply))
    { }
    HttpResult(Error error)
        : m_error(std::move(error))
    { }

    bool hasReply() const { return m_error.isNull(); }
    // Meaningful only with hasReply().
    const HttpReply &reply() const { return m_reply; }
    // A null error with hasReply().
    const Error &error() const { return m_error; }

private:
    HttpReply m_reply;
    Error m_error;
};

} // namespace tavik
