#include "app/desktop/InstanceClaim.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <cstdio>

namespace tavik {

namespace {

constexpr int NamePollMs = 100;

QString translated(const char *text)
{
    return QCoreApplication::translate("InstanceClaim", text);
}

} // namespace

InstanceClaim::Outcome InstanceClaim::claimOrHandOver(DBusInterface &scripting,
                                                      const QDBusConnection &bus,
                                                      const DBusInterface::Request &request,
                                                      int nameWaitMs)
{
    if (!bus.isConnected() || scripting.claim())
        return Outcome::Run;
    if (nameWaitMs > 0) {
        std::fputs(qPrintable(waitingText() + QLatin1Char('\n')), stderr);
        // The process being replaced frees the name when its connection
        // closes; nothing announces that to a process without an event loop.
        const QDeadlineTimer deadline(nameWaitMs);
        while (!deadline.hasExpired()) {
            QThread::msleep(NamePollMs);
            if (scripting.claim())
                return Outcome::Run;
        }
    }
    switch (DBusInterface::forward(bus, request)) {
    case DBusInterface::Forwarded::Taken:
        return Outcome::HandedOver;
    case DBusInterface::Forwarded::Refused:
        return Outcome::Busy;
    case DBusInterface::Forwarded::NotAnswered:
        break;
    }
    return Outcome::NotAnswering;
}

QString InstanceClaim::failureText(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Busy:
        return translated("Tavik is already running and is busy: it did not take the request. "
                          "Try again later.");
    case Outcome::NotAnswering:
        return translated("Tavik is already running but is not answering. Quit it (or end its "
                          "process) before starting Tavik again.");
    case Outcome::Run:
    case Outcome::HandedOver:
        break;
    }
    return {};
}

QString InstanceClaim::waitingText()
{
    return translated("Waiting for the previous Tavik to end...");
}

} // namespace tavik
