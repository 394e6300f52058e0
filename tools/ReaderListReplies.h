#pragma once

#include "tools/ReaderAccount.h"
#include "tools/ReaderStreamQuery.h"

#include <QByteArray>

namespace tavik {

// The list replies of the reader service, as text. Each begins exactly as
// the client's good-reply tests expect (noted per function).
namespace ReaderListReplies {

// "<object><list name=\"subscriptions\">"
QByteArray subscriptionList(const ReaderAccount &account);
// "<object><number name=\"max\">": counts per feed, label, the reading list
// and friends' shares; capped at 1000 like the service.
QByteArray unreadCounts(const ReaderAccount &account);
// "<object><list name=\"tags\">": state streams and labels with sort ids.
QByteArray tagList(const ReaderAccount &account);
// "<object><object name=\"streamprefs\">": "subscription-ordering" of the
// root and of every folder.
QByteArray preferenceStreams(const ReaderAccount &account);
// "<object><list name=\"friends\">"
QByteArray friendList(const ReaderAccount &account);
// "<object><string name=\"userId\">"
QByteArray userInfoXml(const ReaderAccount &account);
QByteArray userInfoJson(const ReaderAccount &account);
QByteArray userInfoPlain(const ReaderAccount &account);
// "<object><list name=\"results\">": decimal ids of the items whose title or
// body holds `terms` (case-insensitive), newest first.
QByteArray searchResults(const ReaderAccount &account, const QString &terms,
                         const QString &withinStream, int count);
// "<object><list name=\"likers\">"
QByteArray likers(const ReaderAccount &account, const SampleItem &item);
// "<object><list name=\"itemRefs\">": one object per change (see
// ReaderStreamQuery::changes).
QByteArray itemIdsXml(const ReaderStreamQuery::Page &page);
// "{\"itemRefs\"": one object per item.
QByteArray itemIdsJson(const ReaderStreamQuery::Page &page);
// OPML 1.0 of the subscriptions, grouped by folder.
QByteArray subscriptionsOpml(const ReaderAccount &account);

} // namespace ReaderListReplies
} // namespace tavik
