#include "reading/UrlDownload.h"

#include "data/reader/GoogleConnector.h"
#include "data/reader/ReaderRequest.h"
#include "platform/MainThread.h"
#include "platform/ThreadRegistry.h"
#include "reading/DownloadFileNames.h"
#include "reading/DownloadManager.h"
#include "support/http/HttpTransport.h"
#include "support/logging/DDLog.h"
#include "support/logging/Redact.h"
#include "support/oauth2/GTMOAuth2Authentication.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QSet>
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const int ddLogLevel = tavik::LOG_LEVEL_INFO;
} // namespace

namespace tavik {

namespace {

// The name a replacing download writes under until it has succeeded.
const QString PartialSuffix = QStringLiteral(".part");

// The partial files that downloads of this process are writing. Any other
// "<name>.part" beside a chosen file was left by a transfer that never got
// to clean up (the program was killed): nothing would ever remove it, and it
// would push every later download of that name onto a numbered partial file.
//
// A claim is on a name, so every step that makes, moves or removes a partial
// file is taken together with its claim under the lock: a name freed by a
// move is free for the next download at once, and a claim released after
// the move would be that download's claim, its file then taken for stale.
QMutex partFilesMutex;
QSet<QString> partFilesInUse;
std::atomic<UrlDownload::RenameFunction> renameFunction { &::rename };

// With partFilesMutex held.
void removeStalePartFileLocked(const QString &path)
{
    const QString part = path + PartialSuffix;
    if (!partFilesInUse.contains(part))
        QFile::remove(part);
}

void removeStalePartFile(const QString &path)
{
    QMutexLocker lock(&partFilesMutex);
    removeStalePartFileLocked(path);
}

// Created and claimed in one step, so that no other download takes it for
// stale in between.
int createPartFile(const QString &path, QString *createdPath)
{
    QMutexLocker lock(&partFilesMutex);
    const int fd = DownloadFileNames::createExclusively(path + PartialSuffix, createdPath);
    if (fd >= 0)
        partFilesInUse.insert(*createdPath);
    return fd;
}

// Moves the partial file over the chosen one when the transfer succeeded,
// otherwise removes it; true when it is in place.
bool settlePartFile(const QString &createdPath, const QString &path, bool succeeded)
{
    QMutexLocker lock(&partFilesMutex);
    if (createdPath.isEmpty()) {
        removeStalePartFileLocked(path);
        return false;
    }
    // rename() replaces the chosen file in one step, now that the whole
    // body is on disk.
    const bool moved = succeeded
        && renameFunction.load()(QFile::encodeName(createdPath).constData(),
                                 QFile::encodeName(path).constData())
            == 0;
    if (!moved)
        QFile::remove(createdPath);
    partFilesInUse.remove(createdPath);
    removeStalePartFileLocked(path);
    return moved;
}

// The file a download replaces is the user's, shared or kept private as the
// user chose: its replacement takes its permissions from the first byte on,
// but is never executable, like any file downloaded.
void takePermissionsOfReplacedFile(int fd, const QString &path)
{
    struct stat replaced;
    if (::stat(QFile::encodeName(path).constData(), &replaced) == 0 && S_ISREG(replaced.st_mode))
        ::fchmod(fd, replaced.st_mode & 0666);
}

bool writeAll(int fd, const char *data, qsizetype length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, data, size_t(length));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        length -= written;
    }
    return true;
}

// A decoded body's length is not the announced one, so it is unknown.
qint64 expectedLength(const HttpHeaders &headers)
{
    if (headers.contains("Content-Encoding"))
        return -1;
    bool isNumber = false;
    const qint64 length = headers.value("Content-Length").trimmed().toLongLong(&isNumber);
    return isNumber && length >= 0 ? length : -1;
}

void logRequestHeaders(const HttpRequest &request)
{
    QStringList lines;
    for (const HttpHeaders::Field &field : request.headers.fields()) {
        const QString name = QString::fromLatin1(field.first);
        lines << name + QStringLiteral(": ")
                + redactHeaderValueForLog(name, QString::fromLatin1(field.second));
    }
    DDLogInfo(QStringLiteral("request headers: %1").arg(lines.join(QStringLiteral("; "))));
}

} // namespace

UrlDownload::UrlDownload(Options options)
    : m_options(std::move(options))
{ }

void UrlDownload::setRenameFunction(RenameFunction rename)
{
    renameFunction.store(rename ? rename : &::rename);
}

bool UrlDownload::start(QPointer<DownloadManager> manager)
{
    auto self = shared_from_this();
    return ThreadRegistry::instance().startWorker(QStringLiteral("download"),
                                                  [self, manager] { self->run(manager); });
}

void UrlDownload::report(const QPointer<DownloadManager> &manager,
                         std::function<void(DownloadManager &, const DownloadTransfer *)> callback)
{
    auto self = shared_from_this();
    MainThread::post([self, manager, callback = std::move(callback)] {
        if (manager && !self->isCancelled())
            callback(*manager, self.get());
    });
}

void UrlDownload::run(const QPointer<DownloadManager> &manager)
{
    const QString requestPath = m_options.url.path();
    auto self = shared_from_this();
    MainThread::post([self, manager, requestPath] {
        if (manager && !self->isCancelled())
            manager->downloadDidBegin(self, requestPath);
    });

    if (m_options.replaceOnSuccess)
        removeStalePartFile(m_options.path);

    HttpRequest request;
    request.url = m_options.url;
    request.timeoutInterval = m_options.idleTimeout;
    request.idleTimeoutOnly = true;
    request.cancelFlag = &m_cancelled;
    if (m_options.connector && ReaderRequest::mayCarryBearerToken(request.url)) {
        if (const GoogleConnector::AuthPtr auth = m_options.connector->getAuth())
            auth->authorizeRequest(&request);
        logRequestHeaders(request);
    }

    int fd = -1;
    QString createdPath;
    qint64 unreported = 0;
    QElapsedTimer sinceReport;
    HttpBodySink sink;
    sink.head = [&](int statusCode, const HttpHeaders &headers) {
        // An error page is not the file that was asked for.
        if (statusCode < 200 || statusCode >= 300)
            return false;
        const qint64 expected = expectedLength(headers);
        report(manager, [expected](DownloadManager &m, const DownloadTransfer *t) {
            m.didReceiveResponse(t, expected);
        });
        fd = m_options.replaceOnSuccess
            ? createPartFile(m_options.path, &createdPath)
            : DownloadFileNames::createExclusively(m_options.path, &createdPath);
        if (fd < 0)
            return false;
        if (m_options.replaceOnSuccess)
            takePermissionsOfReplacedFile(fd, m_options.path);
        const QString destination = m_options.replaceOnSuccess ? m_options.path : createdPath;
        report(manager, [destination](DownloadManager &m, const DownloadTransfer *t) {
            m.didCreateDestination(t, destination);
        });
        sinceReport.start();
        return true;
    };
    sink.write = [&](const char *data, qsizetype length) {
        if (!writeAll(fd, data, length))
            return false;
        unreported += length;
        if (sinceReport.elapsed() >= ReportIntervalMs) {
            report(manager, [unreported](DownloadManager &m, const DownloadTransfer *t) {
                m.didReceiveDataOfLength(t, unreported);
            });
            unreported = 0;
            sinceReport.restart();
        }
        return true;
    };
    request.bodySink = &sink;

    const HttpResult result = HttpTransport::send(request);
    const bool closed = fd < 0 || ::close(fd) == 0;
    bool succeeded = result.hasReply() && closed && !isCancelled();
    if (m_options.replaceOnSuccess)
        succeeded = settlePartFile(createdPath, m_options.path, succeeded);
    else if (!succeeded && !createdPath.isEmpty())
        QFile::remove(createdPath);
    if (succeeded) {
        if (unreported > 0) {
            report(manager, [unreported](DownloadManager &m, const DownloadTransfer *t) {
                m.didReceiveDataOfLength(t, unreported);
            });
        }
        report(manager,
               [](DownloadManager &m, const DownloadTransfer *t) { m.downloadDidFinish(t); });
        return;
    }
    DDLogInfo(
        QStringLiteral("download of %1 failed: %2")
            .arg(redactUrlForLog(m_options.url),
                 result.hasReply() ? QStringLiteral("not written") : result.error().description()));
    report(manager, [](DownloadManager &m, const DownloadTransfer *t) { m.didFailWithError(t); });
}

} // namespace tavik
