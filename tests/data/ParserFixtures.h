#pragma once

#include "data/images/ImageCachePort.h"
#include "data/reader/ParserServiceClient.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

namespace tavik::test {

// A reply saved beside the tests in fixtures/. The folder comes from the
// build, not from __FILE__, which a compiler cache may make relative.
inline QByteArray parserFixture(const char *name)
{
    QFile file(QStringLiteral(TAVIK_DATA_FIXTURES_DIR "/") + QString::fromLatin1(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The reader client as the parsers see it: a fixed own id, and a record of
// how often it was asked and what continuation it was given.
class StubServiceClient : public ParserServiceClient
{
public:
    explicit StubServiceClient(QString selfId)
        : m_selfId(std::move(selfId))
    { }

    QString selfUserID() override
    {
        ++selfIdRequests;
        return m_selfId;
    }
    void set_contid(const QString &contid) override
    {
        ++contidResets;
        lastContid = contid;
    }

    int selfIdRequests = 0;
    int contidResets = 0;
    QString lastContid = QStringLiteral("unset");

private:
    QString m_selfId;
};

class RecordingImageCache : public ImageCachePort
{
public:
    bool hasCachedImgForURL(const QString &url) override { return cached.contains(url); }
    void cacheImgForURL(const QString &url) override { requested.append(url); }

    QStringList cached;
    QStringList requested;
};

} // namespace tavik::test
