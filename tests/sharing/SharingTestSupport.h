/*
 * Test helpers whose effect lasts as long as the object does. EndpointOverride sets one
 * environment variable per endpoint name to a loopback origin and unsets each of them in its
 * destructor. ActivityRecorder observes network-activity start and stop notifications on the
 * default centre, appends them under a mutex, and hands out a copy through events().
 */
#pragma once

#include "platform/NotificationCenter.h"
#include "sharing/common/SharingEndpoints.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <initializer_list>

namespace tavik::test {

// Points the named endpoints at a loopback origin for the life of the
// object, as the demo does with TAVIK_ENDPOINT_<NAME>.
class EndpointOverride
{
public:
    EndpointOverride(const QString &origin, std::initializer_list<const char *> names)
    {
        for (const char *name : names)
            point(origin, QString::fromLatin1(name));
    }
    EndpointOverride(const QString &origin, const QStringList &names)
    {
        for (const QString &name : names)
            point(origin, name);
    }
    ~EndpointOverride()
    {
        // Each variable is unset, not restored to whatever value it had before.
        for (const QByteArray &variable : m_variables)
            qunsetenv(variable.constData());
    }

private:
    void point(const QString &origin, const QString &name)
    {
        const QByteArray variable = Endpoints::environmentVariable(name).toLatin1();
        // Remembered so the destructor unsets exactly the variables this object set.
        m_variables.append(variable);
        qputenv(variable.constData(), origin.toLatin1());
    }

    QList<QByteArray> m_variables;
};

// The activity notifications posted while it lives, as "start:<object>" and
// "stop:<object>".
class ActivityRecorder
{
public:
    ActivityRecorder()
    {
        NotificationCenter &center = NotificationCenter::defaultCenter();
        for (const char *name : { "networkActivityStart", "networkActivityStop" })
            m_tokens.append(center.addObserver(
                QString::fromLatin1(name), {}, [this](const Notification &notification) {
                    // The lock guards m_events, which this callback appends to and events()
                    // copies.
                    QMutexLocker locker(&m_mutex);
                    // mid(15) drops the 15-character "networkActivity" prefix, so
                    // "networkActivityStart" is recorded as "start:" plus the object.
                    m_events.append(notification.name.mid(15).toLower() + ':'
                                    + notification.object.toString());
                }));
    }
    ~ActivityRecorder()
    {
        // Removing the observers keeps callbacks that capture this from running after the recorder
        // is gone.
        for (NotificationCenter::ObserverToken token : m_tokens)
            NotificationCenter::defaultCenter().removeObserver(token);
    }
    QStringList events()
    {
        QMutexLocker locker(&m_mutex);
        return m_events;
    }

private:
    QMutex m_mutex;
    QStringList m_events;
    QList<NotificationCenter::ObserverToken> m_tokens;
};

} // namespace tavik::test
