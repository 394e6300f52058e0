#pragma once

#include "platform/Error.h"

#include <QByteArray>
#include <QString>
#include <QVariantList>

namespace tavik {

class YHOAuthTwitterEngine;

// What the Twitter engine reports, by request identifier, on the thread that
// sent the request. Every member does nothing unless overridden.
class KPTwitterEngineDelegate
{
public:
    virtual ~KPTwitterEngineDelegate() = default;

    virtual void requestSucceeded(const QString &identifier) { Q_UNUSED(identifier); }
    virtual void requestFailed(const QString &identifier, const Error &error)
    {
        Q_UNUSED(identifier);
        Q_UNUSED(error);
    }
    virtual void statusesReceived(const QVariantList &statuses, const QString &identifier)
    {
        Q_UNUSED(statuses);
        Q_UNUSED(identifier);
    }
    virtual void userInfoReceived(const QVariantList &users, const QString &identifier)
    {
        Q_UNUSED(users);
        Q_UNUSED(identifier);
    }
    virtual void directMessagesReceived(const QVariantList &messages, const QString &identifier)
    {
        Q_UNUSED(messages);
        Q_UNUSED(identifier);
    }
    virtual void miscInfoReceived(const QVariantList &values, const QString &identifier)
    {
        Q_UNUSED(values);
        Q_UNUSED(identifier);
    }
    // The core has no image type: the reply's bytes.
    virtual void imageReceived(const QByteArray &image, const QString &identifier)
    {
        Q_UNUSED(image);
        Q_UNUSED(identifier);
    }

    // The OAuth engine's token steps.
    virtual void receivedRequestToken(YHOAuthTwitterEngine *engine) { Q_UNUSED(engine); }
    virtual void receivedAccessToken(YHOAuthTwitterEngine *engine) { Q_UNUSED(engine); }
    // A token request could not reach the service at all.
    virtual void tokenRequestFailed(YHOAuthTwitterEngine *engine, const Error &error)
    {
        Q_UNUSED(engine);
        Q_UNUSED(error);
    }
};

} // namespace tavik
