#pragma once

#include <QByteArray>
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

    struct Row
    {
        Call call;
        QByteArray method;
        QString path; // with "%1" when it takes a path argument
        QString pathWithoutArgument; // empty when the argument is required
        qint32 requestType;
        qint32 responseType;
    };

    static const Row &row(Call call);
};

} // namespace tavik
