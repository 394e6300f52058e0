/*
 * Carries Thrift messages over the program's HTTP layer. write() appends to a buffer, flush()
 * sends that buffer as one POST and keeps the reply body, and read() hands out the kept reply from
 * a cursor. Each call therefore has to go write, then flush, then read.
 */
#include "sharing/edam/ThriftHttpTransport.h"

#include "sharing/common/SharingRequest.h"

#include <cstring>
#include <thrift/transport/TTransportException.h>

namespace tavik {

using apache::thrift::transport::TTransportException;

ThriftHttpTransport::ThriftHttpTransport(const QUrl &url)
    : m_url(url)
{ }

uint32_t ThriftHttpTransport::read(uint8_t *buffer, uint32_t length)
{
    const qsizetype available = m_reply.size() - m_readPosition;
    // Short reads are allowed: a request larger than what is left gets only the rest, and a count
    // of 0 once the reply is used up.
    const uint32_t count = uint32_t(std::min<qsizetype>(available, length));
    std::memcpy(buffer, m_reply.constData() + m_readPosition, count);
    m_readPosition += count;
    return count;
}

void ThriftHttpTransport::write(const uint8_t *buffer, uint32_t length)
{
    m_written.append(reinterpret_cast<const char *>(buffer), qsizetype(length));
}

void ThriftHttpTransport::flush()
{
    // Starts from a sharing GET and switches the method, keeping its no-cookie shape and using
    // this transport's deadline.
    HttpRequest request = SharingRequest::get(m_url, Timeout);
    request.method = QByteArrayLiteral("POST");
    request.headers.set("Content-Type", "application/x-thrift");
    request.headers.set("Accept", "application/x-thrift");
    request.body = m_written;
    // The calls carry the password and then the authentication token.
    SharingRequest::markCarriesSecret(request);
    // The buffers are reset before sending, so a throw below leaves no earlier reply to read and
    // the next call starts empty.
    m_written.clear();
    m_reply.clear();
    m_readPosition = 0;

    const HttpResult result = SharingRequest::send(request);
    if (!result.hasReply())
        throw TTransportException(TTransportException::UNKNOWN,
                                  result.error().localizedDescription().toStdString());
    // Any status but 200 is refused, even other 2xx codes, before its body could be read as a
    // Thrift reply.
    if (result.reply().statusCode != 200)
        throw TTransportException(TTransportException::UNKNOWN,
                                  "HTTP status " + std::to_string(result.reply().statusCode));
    m_reply = result.reply().body;
}

} // namespace tavik
