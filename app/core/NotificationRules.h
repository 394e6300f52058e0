#pragma once

#include <QRectF>
#include <QSizeF>
#include <QString>

namespace tavik {

// The decisions behind the user's notices: whether one is sent, when, with
// which text, and where the site's icon sits on the program's.
namespace NotificationRules {

// "usenotificationtype": 1 is the announcing path with its own filters and
// delays; any other value the immediate path that draws the site's icon.
constexpr qint64 AnnouncingType = 1;

struct Preferences
{
    bool usegrowl = true;
    qint64 usenotificationtype = 0;
    bool usencnotinewarticles = true;
    bool usencnotiallothers = true;
};

// Whether a notice with this title is sent at all.
bool delivers(const Preferences &preferences, const QString &title);

// Whether an action's result will reach the user as a notice (else the
// caller shows an alert); both paths need a notification server.
bool showWithNotification(const Preferences &preferences, bool serverAvailable);

// A burst is shown one notice every three seconds on the announcing path.
qint64 delayMs(const Preferences &preferences, int sequence);

// The announcing path's body: the feed's title on the first line, then the
// article's title; the description when there is no article.
QString announcingBody(const QString &description, bool hasArticle, const QString &articleTitle,
                       const QString &feedTitle);

// Servers that read markup in bodies would turn a feed's text into markup.
QString bodyForServer(const QString &text, bool serverReadsMarkup);

// The site's icon on the 50 × 50 notice icon: at most 16 × 16, its upper
// right corner 5 from the right and 2 from the top.
constexpr double NoticeIconSize = 50.0;
QRectF siteIconRect(QSizeF iconSize);

} // namespace NotificationRules

} // namespace tavik
