#include "app/desktop/XdgTool.h"

#include <QEventLoop>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <csignal>
#include <unistd.h>

namespace tavik {

namespace {

constexpr int XdgToolTimeoutMs = 10000;

} // namespace

std::optional<QString> runXdgTool(const QString &program, const QStringList &arguments)
{
    if (QThread::currentThread()->isInterruptionRequested())
        return std::nullopt;
    QProcess process;
    process.setStandardErrorFile(QProcess::nullDevice());
    // The tools are scripts that run other programs, and a hang is usually
    // one of those: the tool and all it started share a process group of
    // their own, which is ended whole.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    process.start(program, arguments, QIODevice::ReadOnly);
    if (!process.waitForStarted())
        return std::nullopt;
    // Waiting in an event loop rather than blocking: the thread registry's
    // stop ends a worker's event loops, so a quit does not wait out the
    // tool's time limit.
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(XdgToolTimeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    if (process.state() != QProcess::NotRunning) {
        ::kill(-static_cast<pid_t>(process.processId()), SIGKILL);
        process.waitForFinished(-1);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace tavik
