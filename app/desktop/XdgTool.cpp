#include "app/desktop/XdgTool.h"

#include <QProcess>

namespace tavik {

namespace {

constexpr int XdgToolTimeoutMs = 10000;

} // namespace

std::optional<QString> runXdgTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments, QIODevice::ReadOnly);
    if (!process.waitForFinished(XdgToolTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace tavik
