#include "support/crypto/QtKeychainBackend.h"

#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <algorithm>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <qt6keychain/keychain.h>

namespace tavik {

namespace {

enum class JobKind { Read, Write, Delete };

constexpr std::chrono::milliseconds QuitCheckInterval { 50 };
// As long as the keychain thread is given to finish at quit.
constexpr std::chrono::milliseconds QuitGrace { 2000 };

// The answer of one job, shared between the keychain thread and the waiting
// caller; a caller that gave up leaves it to the job alone.
struct PendingJob
{
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    QKeychain::Error error = QKeychain::NoError;
    QString text;
};

// The one keychain thread of the process. QtKeychain queues all jobs through
// a process-wide executor that lives on the thread of the first job, so the
// jobs must always run on the same thread, and that thread must not be
// replaced once it has run a job. It stops when the application object goes
// away; later calls report that no keychain is available.
class KeychainThread
{
public:
    static KeychainThread &instance()
    {
        // Never destroyed: a caller may still be posting or waiting while
        // the process exits.
        static auto *thread = new KeychainThread;
        return *thread;
    }

    // Queues `work` on the keychain thread, starting it on first use. False
    // when there is no thread to run it: no application object, or the
    // application is shutting down.
    bool post(std::function<void()> work)
    {
        QMutexLocker locker(&m_mutex);
        if (m_stopped || !QCoreApplication::instance())
            return false;
        if (!m_thread) {
            m_thread = new QThread;
            m_thread->setObjectName(QStringLiteral("Keychain"));
            m_context = new QObject;
            m_context->moveToThread(m_thread);
            QObject::connect(m_thread, &QThread::finished, m_context, &QObject::deleteLater);
            m_thread->start();
            qAddPostRoutine(&KeychainThread::stopAtQuit);
        }
        // Posting under the lock keeps the context alive: it is deleted only
        // after stop() has cleared it and the thread has ended.
        return QMetaObject::invokeMethod(m_context, std::move(work), Qt::QueuedConnection);
    }

private:
    static void stopAtQuit() { instance().stop(); }

    void stop()
    {
        QThread *thread = nullptr;
        {
            QMutexLocker locker(&m_mutex);
            m_stopped = true;
            thread = m_thread;
            m_thread = nullptr;
            m_context = nullptr;
        }
        if (!thread)
            return;
        thread->quit();
        // A secret service that hangs must not hang the quit as well; a
        // thread still running is left to the end of the process.
        if (thread->wait(QDeadlineTimer(QuitGrace.count())))
            delete thread;
    }

    QMutex m_mutex;
    QThread *m_thread = nullptr;
    QObject *m_context = nullptr;
    bool m_stopped = false;
};

qint32 statusForJobError(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError:
        return errSecSuccess;
    case QKeychain::EntryNotFound:
        return errSecItemNotFound;
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        return errSecAuthFailed;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        return errSecNotAvailable;
    case QKeychain::CouldNotDeleteEntry:
        return errSecInternalComponent;
    case QKeychain::OtherError:
        break;
    }
    // The desktop's wallet answers "could not open" for a missing session
    // bus as well; to the caller both mean the secret is not kept.
    return errSecNotAvailable;
}

QKeychain::Job *makeJob(JobKind kind, const QString &service, const QString &password)
{
    switch (kind) {
    case JobKind::Read:
        return new QKeychain::ReadPasswordJob(service);
    case JobKind::Write: {
        auto *job = new QKeychain::WritePasswordJob(service);
        job->setTextData(password);
        return job;
    }
    case JobKind::Delete:
        return new QKeychain::DeletePasswordJob(service);
    }
    return nullptr;
}

// Waits for the job's answer until `timeout` has passed. The timeout leaves
// room for the user to answer an unlock prompt; once quitting has begun the
// wait is cut to a short grace, so that a prompt nobody answers never holds
// the quit, while a quick answer still lands.
bool waitForAnswer(PendingJob &pending, std::chrono::milliseconds timeout)
{
    using Clock = std::chrono::steady_clock;
    Clock::time_point deadline = Clock::now() + timeout;
    bool sawQuitting = false;
    std::unique_lock lock(pending.mutex);
    while (!pending.done) {
        const Clock::time_point now = Clock::now();
        if (!sawQuitting && MainThread::isQuitting()) {
            sawQuitting = true;
            deadline = std::min(deadline, now + QuitGrace);
        }
        if (now >= deadline)
            return false;
        // Quitting is a flag nobody signals here, so it is looked at in slices.
        pending.answered.wait_until(lock, std::min(deadline, now + QuitCheckInterval));
    }
    return true;
}

struct JobResult
{
    qint32 status;
    QString text;
};

JobResult runJob(JobKind kind, const QString &service, const QString &account,
                 const QString &password, std::chrono::milliseconds timeout)
{
    auto pending = std::make_shared<PendingJob>();
    const bool posted = KeychainThread::instance().post(
        [pending, kind, service, account, password] {
            QKeychain::Job *job = makeJob(kind, service, password);
            job->setKey(account);
            // A wallet-less desktop must never make QtKeychain keep the secret in
            // a plain settings file instead.
            job->setInsecureFallback(false);
            job->setAutoDelete(true);
            QObject::connect(job, &QKeychain::Job::finished, job, [pending](QKeychain::Job *done) {
                std::lock_guard lock(pending->mutex);
                pending->error = done->error();
                if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(done))
                    pending->text = read->textData();
                pending->done = true;
                pending->answered.notify_all();
            });
            job->start();
        });
    if (!posted)
        return { errSecNotAvailable, QString() };

    if (!waitForAnswer(*pending, timeout))
        return { errSecNotAvailable, QString() };
    std::lock_guard lock(pending->mutex);
    return { statusForJobError(pending->error), pending->text };
}

} // namespace

QtKeychainBackend::QtKeychainBackend(std::chrono::milliseconds timeout)
    : m_timeout(timeout)
{ }

KeychainReadResult QtKeychainBackend::read(const QString &service, const QString &account)
{
    JobResult result = runJob(JobKind::Read, service, account, QString(), m_timeout);
    if (result.status != errSecSuccess)
        return { result.status, QString() };
    if (result.text.isNull())
        result.text = QStringLiteral("");
    return { errSecSuccess, result.text };
}

qint32 QtKeychainBackend::write(const QString &service, const QString &account,
                                const QString &password)
{
    return runJob(JobKind::Write, service, account, password, m_timeout).status;
}

qint32 QtKeychainBackend::remove(const QString &service, const QString &account)
{
    return runJob(JobKind::Delete, service, account, QString(), m_timeout).status;
}

} // namespace tavik
