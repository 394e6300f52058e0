/*
 * Holds the static table of REST calls and turns a call plus its Arguments into query parameters.
 * makeRows builds the table once, on the first row lookup. row finds a call's entry by the call's
 * position in the enumeration, so the table and the enumeration must list calls in the same order.
 * parameters walks that entry's parameter list and appends each key whose rule admits the given
 * argument, formatting dates through httpDate.
 */
#include "sharing/twitter/KPTwitterRestCalls.h"

#include "sharing/twitter/KPTwitterTypes.h"

#include <QLocale>

namespace tavik {

namespace {

using Call = KPTwitterRestCalls::Call;
using P = KPTwitterRestCalls::Parameter;
namespace Rq = KPTwitterRequestType;
namespace Rs = KPTwitterResponseType;

// Each entry gives the call, method, path, path without argument, request type, response type and,
// where there are any, its parameters; {} in the fourth column means the path argument is
// required. A call inserted in the enumeration but not here, or the reverse, shifts every later
// lookup. The Call stored in each row is not checked against its position.
QList<KPTwitterRestCalls::Row> makeRows()
{
    const QByteArray get = "GET", post = "POST";
    // Four calls have a second path without "%1": the followed and user timelines, favorites and
    // recently updated friends. For these the engine has a form to use when no path argument is
    // given.
    return {
        { Call::SendUpdate, post, "statuses/update.xml", {}, Rq::StatusSend, Rs::Status },
        { Call::CheckUserCredentials,
          get,
          "account/verify_credentials.xml",
          {},
          Rq::AccountManagement,
          Rs::Generic },
        { Call::EndUserSession,
          get,
          "account/end_session",
          {},
          Rq::AccountManagement,
          Rs::Generic },
        { Call::EnableUpdatesFor,
          post,
          "friendships/create/%1.xml",
          {},
          Rq::AccountManagement,
          Rs::User },
        { Call::DisableUpdatesFor,
          post,
          "friendships/destroy/%1.xml",
          {},
          Rq::AccountManagement,
          Rs::User },
        { Call::IsUserReceivingUpdatesFor,
          get,
          "friendships/exists.xml",
          {},
          Rq::AccountManagement,
          Rs::Miscellaneous,
          { P::UserA, P::UserB } },
        { Call::EnableNotificationsFor,
          post,
          "notifications/follow/%1.xml",
          {},
          Rq::AccountManagement,
          Rs::User },
        { Call::DisableNotificationsFor,
          post,
          "notifications/leave/%1.xml",
          {},
          Rq::AccountManagement,
          Rs::User },
        { Call::GetRateLimitStatus,
          get,
          "account/rate_limit_status.xml",
          {},
          Rq::AccountManagement,
          Rs::Miscellaneous },
        { Call::SetLocation,
          post,
          "account/update_location.xml",
          {},
          Rq::AccountManagement,
          Rs::Generic },
        { Call::SetNotificationsDeliveryMethod,
          post,
          "account/update_delivery_device.xml",
          {},
          Rq::AccountManagement,
          Rs::Generic,
          { P::Device } },
        { Call::Block, post, "blocks/create/%1.xml", {}, Rq::AccountManagement, Rs::User },
        { Call::Unblock, post, "blocks/destroy/%1.xml", {}, Rq::AccountManagement, Rs::User },
        { Call::TestService, get, "help/test.xml", {}, Rq::AccountManagement, Rs::Generic },
        { Call::GetDowntimeSchedule,
          get,
          "help/downtime_schedule.xml",
          {},
          Rq::AccountManagement,
          Rs::Miscellaneous },
        { Call::GetFollowedTimeline,
          get,
          "statuses/friends_timeline/%1.xml",
          "statuses/friends_timeline.xml",
          Rq::Statuses,
          Rs::Statuses,
          { P::Since, P::SinceID, P::Page, P::Count } },
        { Call::GetUserTimeline,
          get,
          "statuses/user_timeline/%1.xml",
          "statuses/user_timeline.xml",
          Rq::Statuses,
          Rs::Statuses,
          { P::Since, P::SinceID, P::Page, P::Count } },
        { Call::GetUserUpdatesArchive,
          get,
          "account/archive.xml",
          {},
          Rq::Statuses,
          Rs::Statuses,
          { P::Page } },
        { Call::GetPublicTimeline,
          get,
          "statuses/public_timeline.xml",
          {},
          Rq::Statuses,
          Rs::Statuses,
          { P::SinceID } },
        { Call::GetReplies,
          get,
          "statuses/replies.xml",
          {},
          Rq::Replies,
          Rs::Statuses,
          { P::Page } },
        { Call::GetFavoriteUpdates,
          get,
          "favorites/%1.xml",
          "favorites.xml",
          Rq::Statuses,
          Rs::Statuses,
          { P::Page } },
        { Call::GetUpdate, get, "statuses/show/%1.xml", {}, Rq::Statuses, Rs::Status },
        { Call::GetDirectMessages,
          get,
          "direct_messages.xml",
          {},
          Rq::DirectMessages,
          Rs::DirectMessages,
          { P::Since, P::SinceID, P::Page } },
        { Call::GetSentDirectMessages,
          get,
          "direct_messages/sent.xml",
          {},
          Rq::DirectMessages,
          Rs::DirectMessages,
          { P::Since, P::SinceID, P::Page } },
        { Call::GetUserInformation, get, "users/show/%1.xml", {}, Rq::UserInformation, Rs::User },
        { Call::GetUserInformationForEmail,
          get,
          "users/show.xml",
          {},
          Rq::UserInformation,
          Rs::User,
          { P::Email } },
        { Call::GetRecentlyUpdatedFriends,
          get,
          "statuses/friends/%1.xml",
          "statuses/friends.xml",
          Rq::UserInformation,
          Rs::Users,
          { P::Page } },
        { Call::GetFollowers,
          get,
          "statuses/followers.xml",
          {},
          Rq::UserInformation,
          Rs::Users,
          { P::Lite } },
        { Call::GetFeaturedUsers,
          get,
          "statuses/featured.xml",
          {},
          Rq::UserInformation,
          Rs::Users },
        { Call::DeleteUpdate,
          post,
          "statuses/destroy/%1.xml",
          {},
          Rq::AccountManagement,
          Rs::Generic },
        { Call::MarkUpdateAsFavorite,
          post,
          "favorites/create/%1.xml",
          {},
          Rq::AccountManagement,
          Rs::Status },
        { Call::UnmarkUpdateAsFavorite,
          post,
          "favorites/destroy/%1.xml",
          {},
          Rq::AccountManagement,
          Rs::Status },
        { Call::SendDirectMessage,
          post,
          "direct_messages/new.xml",
          {},
          Rq::DirectMessageSend,
          Rs::DirectMessage },
        { Call::DeleteDirectMessage,
          post,
          "direct_messages/destroy/%1.xml",
          {},
          Rq::AccountManagement,
          Rs::Generic },
    };
}

} // namespace

const KPTwitterRestCalls::Row &KPTwitterRestCalls::row(Call call)
{
    // Built on first use; the language guarantees this static is initialized once even if several
    // threads call at the same time. For example, Call::GetFollowedTimeline, the sixteenth
    // enumerator, has value 15 and reads rows.at(15).
    static const QList<Row> rows = makeRows();
    // The rows are listed in the enumeration's order.
    return rows.at(static_cast<qsizetype>(call));
}

KPTwitterParameters KPTwitterRestCalls::parameters(Call call, const Arguments &arguments)
{
    // Pairs keep the order of the row's parameter list, not the order of the fields in Arguments.
    KPTwitterParameters parameters;
    const auto add = [&](const char *key, const QString &value) {
        parameters.append({ QString::fromLatin1(key), value });
    };
    // A call whose row lists no parameters yields an empty list, whatever the arguments hold.
    for (const Parameter parameter : row(call).parameters) {
        switch (parameter) {
        case Parameter::Since:
            // A default, invalid QDateTime means no date was given, so no "since" key is sent.
            if (arguments.since.isValid())
                add("since", httpDate(arguments.since));
            break;
        case Parameter::SinceID:
            // 64-bit: status ids passed 2^31 long ago.
            if (arguments.sinceID > 0)
                add("since_id", QString::number(arguments.sinceID));
            break;
        case Parameter::Page:
            if (arguments.page > 0)
                add("page", QString::number(arguments.page));
            break;
        case Parameter::Count:
            // Count is always sent: zero or a negative value becomes 20, so an unset count gives
            // "count=20" and 50 gives "count=50".
            add("count", QString::number(arguments.count < 1 ? 20 : arguments.count));
            break;
        case Parameter::Lite:
            // Lite is only ever sent as "true"; with includeCurrentStatus left at its default of
            // true, nothing is added.
            if (!arguments.includeCurrentStatus)
                add("lite", QStringLiteral("true"));
            break;
        case Parameter::Device:
            // An empty device is sent as "none" rather than left out.
            add("device", arguments.device.isEmpty() ? QStringLiteral("none") : arguments.device);
            break;
        case Parameter::UserA:
            // The user and email values are added even when empty, so the key goes out with an
            // empty value.
            add("user_a", arguments.userA);
            break;
        case Parameter::UserB:
            add("user_b", arguments.userB);
            break;
        case Parameter::Email:
            add("email", arguments.email);
            break;
        }
    }
    // For GetFollowedTimeline with sinceID 12345, page 0, count 0 and no date, the result is
    // since_id=12345 and then count=20.
    return parameters;
}

QString KPTwitterRestCalls::httpDate(const QDateTime &date)
{
    // QLocale::c() keeps the day and month abbreviations in English. The time is converted to UTC
    // first so that the literal GMT suffix holds; a local time two hours ahead of UTC is written
    // two hours earlier.
    return QLocale::c().toString(date.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
}

} // namespace tavik
