#pragma once

#include "sharing/twitter/KPTwitterTypes.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace tavik {

// The REST calls of the engine's API version, one row each. Paths are
// relative to the API domain; "%1" is the call's path argument (a user or
// an id), and a call with an optional one has a second path without it.
class KPTwitterRestCalls
{
public:
    KPTwitterRestCalls() = delete;

    enum class Call {
        SendUpdate,
        CheckUserCredentials,
        EndUserSession,
        EnableUpdatesFor,
        DisableUpdatesFor,
        IsUserReceivingUpdatesFor,
        EnableNotificationsFor,
        DisableNotificationsFor,
        GetRateLimitStatus,
        SetLocation,
        SetNotificationsDeliveryMethod,
        Block,
        Unblock,
        TestService,
        GetDowntimeSchedule,
        GetFollowedTimeline,
        GetUserTimeline,
        GetUserUpdatesArchive,
        GetPublicTimeline,
        GetReplies,
        GetFavoriteUpdates,
        GetUpdate,
        GetDirectMessages,
        GetSentDirectMessages,
        GetUserInformation,
        GetUserInformationForEmail,
        GetRecentlyUpdatedFriends,
        GetFollowers,
        GetFeaturedUsers,
        DeleteUpdate,
        MarkUpdateAsFavorite,
        UnmarkUpdateAsFavorite,
        SendDirectMessage,
        DeleteDirectMessage,
    };

    // The query parameters a call takes beside its path argument, each
    // with its rule (the status, direct message and location calls have
    // their own operations on the engine).
    enum class Parameter {
        Since, // "since": the HTTP date, only when a date is given
        SinceID, // "since_id": only above 0
        Page, // "page": only above 0
        Count, // "count": 20 when below 1
        Lite, // "lite" = "true" when the current status is not wanted
        Device, // "device": "none" when empty
        UserA, // "user_a"
        UserB, // "user_b"
        Email, // "email"
    };

    struct Arguments
    {
        QDateTime since;
        qint64 sinceID = 0;
        int page = 0;
        int count = 0;
        bool includeCurrentStatus = true;
        QString device;
        QString userA;
        QString userB;
        QString email;
    };

    struct Row
    {
        Call call;
        QByteArray method;
        QString path; // with "%1" when it takes a path argument
        QString pathWithoutArgument; // empty when the argument is required
        qint32 requestType;
        qint32 responseType;
        QList<Parameter> parameters = {};
    };

    static const Row &row(Call call);

    // The call's parameters in its row's order, by their rules.
    static KPTwitterParameters parameters(Call call, const Arguments &arguments);

    // "EEE, dd MMM yyyy HH:mm:ss GMT" in UTC, with English names whatever
    // the user's language.
    static QString httpDate(const QDateTime &date);
};

} // namespace tavik
