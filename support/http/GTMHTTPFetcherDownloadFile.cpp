#include "support/http/GTMHTTPFetcherDownloadFile.h"

#include <QDir>
#include <QFileInfo>
#include <atomic>
#include <cstdio>
#include <sys/stat.h>

namespace tavik {

namespace {

std::atomic<quint32> temporaryFileCounter { 0 };

// Read and write for everyone, then narrowed by the umask: what any program
// gives a document it saves. No execute bit, whatever the umask.
constexpr QFileDevice::Permissions SavedFilePermissions = QFileDevice::ReadOwner
    | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::WriteGroup
    | QFileDevice::ReadOther | QFileDevice::WriteOther;

// Whether `path` still names the file open on `descriptor`, so that what the
// rename puts in place is what was written, not a link put there meanwhile.
bool pathNamesDescriptor(const QString &path, int descriptor)
{
    struct stat opened = {};
    struct stat named = {};
    return descriptor >= 0 && ::fstat(descriptor, &opened) == 0
        && ::lstat(QFile::encodeName(path).constData(), &named) == 0
        && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

} // namespace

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
    m_file.setFileName(QDir(folder).filePath(name));
    // Never opens something already there, a link included: the name is
    // guessable.
    if (!m_file.open(QIODevice::ReadWrite | QIODevice::NewOnly, SavedFilePermissions))
        return false;
    m_temporaryPath = m_file.fileName();
    return true;
}

bool GTMHTTPFetcherDownloadFile::write(const QByteArray &body)
{
    if (m_temporaryPath.isEmpty() || !m_file.isOpen())
        return false;
    return m_file.resize(0) && m_file.seek(0) && m_file.write(body) == body.size()
        && m_file.flush();
}

bool GTMHTTPFetcherDownloadFile::moveIntoPlace()
{
    if (m_temporaryPath.isEmpty())
        return false;
    const bool written = m_file.flush() && pathNamesDescriptor(m_temporaryPath, m_file.handle());
    m_file.close();
    // rename(2) replaces the destination atomically, where removing it first
    // would leave a moment with no file at all.
    const bool moved = written
        && std::rename(QFile::encodeName(m_temporaryPath).constData(),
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
    m_file.close();
    if (m_temporaryPath.isEmpty())
        return;
    QFile::remove(m_temporaryPath);
    m_temporaryPath.clear();
}

} // namespace tavik
