#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <mutex>

namespace tavik {

// One message, immutable once queued. The derived texts are made on first
// use, since most loggers never ask for them.
class DDLogMessage
{
public:
    DDLogMessage(const QString &logMsg, int level, int flag, int context, const char *file,
                 const char *function, int lineNumber,
                 const QDateTime &timestamp = QDateTime::currentDateTimeUtc());
    DDLogMessage(const DDLogMessage &) = delete;
    DDLogMessage &operator=(const DDLogMessage &) = delete;

    int logLevel() const { return m_logLevel; }
    int logFlag() const { return m_logFlag; }
    int logContext() const { return m_logContext; }
    const QString &logMsg() const { return m_logMsg; }
    const QDateTime &timestamp() const { return m_timestamp; }
    // Not owned: the call sites pass __FILE__ and __func__, which live as
    // long as the program.
    const char *file() const { return m_file; }
    const char *function() const { return m_function; }
    int lineNumber() const { return m_lineNumber; }
    // The kernel's id of the thread that logged (gettid).
    quint32 machThreadID() const { return m_machThreadID; }
    // The name of the thread that logged; empty when it has none.
    const QByteArray &queueLabel() const { return m_queueLabel; }

    // machThreadID in lower-case hexadecimal.
    QString threadID() const;
    // The file's name without directory and extension.
    QString fileName() const;
    // The calling function; null when there is none.
    QString methodName() const;

    // The file-name rule: the characters after the last "/" (from the start
    // when there is none) up to the last "." among them (to the end when
    // there is none).
    static QString fileNameFromPath(const char *file);

private:
    const int m_logLevel;
    const int m_logFlag;
    const int m_logContext;
    const QString m_logMsg;
    const QDateTime m_timestamp;
    const char *const m_file;
    const char *const m_function;
    const int m_lineNumber;
    quint32 m_machThreadID = 0;
    QByteArray m_queueLabel;

    mutable std::once_flag m_threadIDOnce;
    mutable QString m_threadID;
    mutable std::once_flag m_fileNameOnce;
    mutable QString m_fileName;
    mutable std::once_flag m_methodNameOnce;
    mutable QString m_methodName;
};

} // namespace tavik
