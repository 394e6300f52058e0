#include "sharing/twitter/KPTwitterRestCalls.h"

#include "sharing/twitter/KPTwitterTypes.h"

#include <QList>

namespace tavik {

namespace {

using Call = KPTwitterRestCalls::Call;
namespace Rq = KPTwitterRequestType;
namespace Rs = KPTwitterResponseType;

QList<KPTwitterRestCalls::Row> makeRows()
{
    const QByteArray get = "GET", post = "POST";
    return {
        { Call::SendUpdate, post, "statuses/update.xml", {}, Rq::StatusSend, Rs::Status },
        { Call::CheckUserCredentials, get, "account/verify_credentials.xml", {},
          Rq::AccountManagement, Rs::Generic },
        { Call::EndUserSession, get, "account/end_session", {}, Rq::AccountManagement,
          Rs::Generic },
        { Call::EnableUpdatesFor, post, "friendships/create/%1.xml", {}, Rq::AccountManagement,
          Rs::User },
        { Call::DisableUpdatesFor, post, "friendships/destroy/%1.xml", {},
          Rq::AccountManagement, Rs::User },
        { Call::IsUserReceivingUpdatesFor, get, "friendships/exists.xml", {},
          Rq::AccountManagement, Rs::Miscellaneous },
        { Call::EnableNotificationsFor, post, "notifications/follow/%1.xml", {},
          Rq::AccountManagement, Rs::User },
        { Call::DisableNotificationsFor, post, "notifications/leave/%1.xml", {},
          Rq::AccountManagement, Rs::User },
        { Call::GetRateLimitStatus, get, "account/rate_limit_status.xml", {},
          Rq::AccountManagement, Rs::Miscellaneous },
        { Call::SetLocation, post, "account/update_location.xml", {}, Rq::AccountManagement,
          Rs::Generic },
        { Call::SetNotificationsDeliveryMethod, post, "account/update_delivery_device.xml", {},
          Rq::AccountManagement, Rs::Generic },
        { Call::Block, post, "blocks/create/%1.xml", {}, Rq::AccountManagement, Rs::User },
        { Call::Unblock, post, "blocks/destroy/%1.xml", {}, Rq::AccountManagement, Rs::User },
        { Call::TestService, get, "help/test.xml", {}, Rq::AccountManagement, Rs::Generic },
        { Call::GetDowntimeSchedule, get, "help/downtime_schedule.xml", {},
          Rq::AccountManagement, Rs::Miscellaneous },
        { Call::GetFollowedTimeline, get, "statuses/friends_timeline/%1.xml",
          "statuses/friends_timeline.xml", Rq::Statuses, Rs::Statuses },
        { Call::GetUserTimeline, get, "statuses/user_timeline/%1.xml",
          "statuses/user_timeline.xml", Rq::Statuses, Rs::Statuses },
        { Call::GetUserUpdatesArchive, get, "account/archive.xml", {}, Rq::Statuses,
          Rs::Statuses },
        { Call::GetPublicTimeline, get, "statuses/public_timeline.xml", {}, Rq::Statuses,
          Rs::Statuses },
        { Call::GetReplies, get, "statuses/replies.xml", {}, Rq::Replies, Rs::Statuses },
        { Call::GetFavoriteUpdates, get, "favorites/%1.xml", "favorites.xml", Rq::Statuses,
          Rs::Statuses },
        { Call::GetUpdate, get, "statuses/show/%1.xml", {}, Rq::Statuses, Rs::Status },
        { Call::GetDirectMessages, get, "direct_messages.xml", {}, Rq::DirectMessages,
          Rs::DirectMessages },
        { Call::GetSentDirectMessages, get, "direct_messages/sent.xml", {}, Rq::DirectMessages,
          Rs::DirectMessages },
        { Call::GetUserInformation, get, "users/show/%1.xml", {}, Rq::UserInformation,
          Rs::User },
        { Call::GetUserInformationForEmail, get, "users/show.xml", {}, Rq::UserInformation,
          Rs::User },
        { Call::GetRecentlyUpdatedFriends, get, "statuses/friends/%1.xml",
          "statuses/friends.xml", Rq::UserInformation, Rs::Users },
        { Call::GetFollowers, get, "statuses/followers.xml", {}, Rq::UserInformation,
          Rs::Users },
        { Call::GetFeaturedUsers, get, "statuses/featured.xml", {}, Rq::UserInformation,
          Rs::Users },
        { Call::DeleteUpdate, post, "statuses/destroy/%1.xml", {}, Rq::AccountManagement,
          Rs::Generic },
        { Call::MarkUpdateAsFavorite, post, "favorites/create/%1.xml", {},
          Rq::AccountManagement, Rs::Status },
        { Call::UnmarkUpdateAsFavorite, post, "favorites/destroy/%1.xml", {},
          Rq::AccountManagement, Rs::Status },
        { Call::SendDirectMessage, post, "direct_messages/new.xml", {}, Rq::DirectMessageSend,
          Rs::DirectMessage },
        { Call::DeleteDirectMessage, post, "direct_messages/destroy/%1.xml", {},
          Rq::AccountManagement, Rs::Generic },
    };
}

} // namespace

const KPTwitterRestCalls::Row &KPTwitterRestCalls::row(Call call)
{
    static const QList<Row> rows = makeRows();
    // The rows are listed in the enumeration's order.
    return rows.at(static_cast<qsizetype>(call));
}

} // namespace tavik
