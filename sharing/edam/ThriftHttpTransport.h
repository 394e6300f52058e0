#pragma once

#include <QByteArray>
#include <QUrl>
#include <thrift/transport/TVirtualTransport.h>

namespace tavik {

// Thrift over the program's own HTTP layer, so that certificates, time-outs
// and quitting behave as for every other request. Writes are buffered; a
// flush POSTs them as one call and the reply body is what reads then serve.
// A transport failure or any status but 200 throws a TTransportException.
class ThriftHttpTransport : public apache::thrift::transport::TVirtualTransport<ThriftHttpTransport>
{
public:
    static constexpr double Timeout = 15.0;

    explicit ThriftHttpTransport(const QUrl &url);

    bool isOpen() const override { return true; }
    void open() override { }
    void close() override { }

    uint32_t read(uint8_t *buffer, uint32_t length);
    void write(const uint8_t *buffer, uint32_t length);
    void flush() override;

private:
    QUrl m_url;
    QByteArray m_written;
    QByteArray m_reply;
    qsizetype m_readPosition = 0;
};

} // namespace tavik
