#include "support/http/GTMHTTPFetcherDownloadFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cstdio>

namespace tavik {

namespace {
std::atomic<quint32> temporaryFileCounter { 0 };
}

GTMHTTPFetcherDownloadFile::GTMHTTPFetcherDownloadFile(QString destinationPath)
    : m_destinationPath(std::move(destinationPath))
{ }

GTMHTTPFetcherDownloadFile::~GTMHTTPFetcherDownloadFile()
{
    discard();
}

bool GTMHTTPFetcherDownloadFile::create(quint32 random)
{
    discard();
    const QString folder = QFileInfo(m_destinationPath).absolutePath();
    const QString name = QStringLiteral("gtmhttpfetcher_%1_%2")
                             .arg(temporaryFileCounter.fetch_add(1) + 1)
                             .arg(random);
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    // Never opens something already there: the name is guessable.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    m_temporaryPath = path;
    return true;
}

bool GTMHTTPFetcherDownloadFile::write(const QByteArray &body)
{
    if (m_temporaryPath.isEmpty())
        return false;
    QFile file(m_temporaryPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(body) == body.size() && file.flush();
}

bool GTMHTTPFetcherDownloadFile::moveIntoPlace()
{
    if (m_temporaryPath.isEmpty())
        return false;
    // rename(2) replaces the destination atomically, where removing it first
    // would leave a moment with no file at all.
    const bool moved = std::rename(QFile::encodeName(m_temporaryPath).constData(),
                                   QFile::encodeName(m_destinationPath).constData())
        == 0;
    if (moved)
        m_temporaryPath.clear();
    else
        discard();
    return moved;
}

void GTMHTTPFetcherDownloadFile::discard()
{
    if (m_temporaryPath.isEmpty())
        return;
    QFile::remove(m_temporaryPath);
    m_temporaryPath.clear();
}

} // namespace tavik
