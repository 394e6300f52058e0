/*
 * Builds an immutable log message and records the logging thread's kernel id and name from a
 * thread-local record made once per thread. The derived texts (hexadecimal thread id, short file
 * name and method name) are each computed under a once_flag on first request and then served from
 * their cache, so readers on several threads see one result.
 */
#include "support/logging/DDLogMessage.h"

#include <pthread.h>
#include <unistd.h>

namespace tavik {

namespace {
// Both are asked once per thread: a system call per message would be a cost
// the caller pays on every log line.
struct CallingThread
{
    quint32 id = 0;
    QByteArray name;
};

const CallingThread &callingThread()
{
    // The lambda runs once per thread, on its first message; a thread whose name cannot be read
    // keeps an empty label.
    thread_local const CallingThread thread = [] {
        CallingThread t;
        t.id = static_cast<quint32>(gettid());
        char name[64] = {};
        if (pthread_getname_np(pthread_self(), name, sizeof name) == 0)
            t.name = QByteArray(name);
        return t;
    }();
    return thread;
}
} // namespace

DDLogMessage::DDLogMessage(const QString &logMsg, int level, int flag, int context,
                           const char *file, const char *function, int lineNumber,
                           const QDateTime &timestamp)
    : m_logLevel(level)
    , m_logFlag(flag)
    , m_logContext(context)
    , m_logMsg(logMsg)
    , m_timestamp(timestamp)
    , m_file(file)
    , m_function(function)
    , m_lineNumber(lineNumber)
{
    const CallingThread &thread = callingThread();
    m_machThreadID = thread.id;
    m_queueLabel = thread.name;
}

QString DDLogMessage::threadID() const
{
    std::call_once(m_threadIDOnce, [this] { m_threadID = QString::number(m_machThreadID, 16); });
    return m_threadID;
}

QString DDLogMessage::fileName() const
{
    std::call_once(m_fileNameOnce, [this] { m_fileName = fileNameFromPath(m_file); });
    return m_fileName;
}

QString DDLogMessage::methodName() const
{
    std::call_once(m_methodNameOnce, [this] {
        if (m_function)
            m_methodName = QString::fromUtf8(m_function);
    });
    return m_methodName;
}

QString DDLogMessage::fileNameFromPath(const char *file)
{
    if (!file)
        return QString();
    const QString path = QString::fromUtf8(file);
    // lastIndexOf gives -1 when there is no slash, so mid starts at 0; e.g. src/app/Main.cpp gives
    // Main.cpp, then Main.
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

} // namespace tavik
