/*
 * Pure helpers over a Preferences snapshot: delivers and showWithNotification gate notices,
 * delayMs spaces them, the body helpers build and escape text, and siteIconRect places the site's
 * icon.
 */
#include "app/core/NotificationRules.h"

#include <QCoreApplication>
#include <algorithm>

namespace tavik::NotificationRules {

namespace {

constexpr double LargestSiteIcon = 16.0;
// The corner the icon hangs from, in a frame whose y grows upwards.
constexpr double CornerX = 45.0;
constexpr double CornerYUp = 48.0;

} // namespace

bool delivers(const Preferences &preferences, const QString &title)
{
    if (!preferences.usegrowl)
        return false;
    if (preferences.usenotificationtype != AnnouncingType)
        return true;
    // The title is compared with the translated strings of the "Notifications" context, so callers
    // must pass the title translated the same way; any other title is delivered on this path.
    const bool newArticles = title == QCoreApplication::translate("Notifications", "New article")
        || title == QCoreApplication::translate("Notifications", "New articles");
    return !newArticles || preferences.usencnotinewarticles;
}

bool showWithNotification(const Preferences &preferences, bool serverAvailable)
{
    if (!preferences.usegrowl || !serverAvailable)
        return false;
    // With usegrowl and a server, type 0 shows; type 1 depends on "usencnotiallothers"; any other
    // type gives false, so the caller alerts.
    if (preferences.usenotificationtype == 0)
        return true;
    return preferences.usenotificationtype == AnnouncingType && preferences.usencnotiallothers;
}

qint64 delayMs(const Preferences &preferences, int sequence)
{
    if (preferences.usenotificationtype != AnnouncingType)
        return 0;
    // The seconds are a 32-bit product, as the sequence is.
    const qint32 seconds = qint32(quint32(3) * quint32(sequence));
    // E.g. sequence 2 gives 6 seconds, 6000 ms; a negative sequence wraps to a negative product
    // and is clamped to 0.
    return std::max<qint64>(0, seconds) * 1000;
}

QString announcingBody(const QString &description, bool hasArticle, const QString &articleTitle,
                       const QString &feedTitle)
{
    if (!hasArticle)
        return description;
    const QString text = articleTitle.isEmpty() ? description : articleTitle;
    // E.g. feed "News" with an untitled article gives "News\n" followed by the description.
    return feedTitle.isEmpty() ? text : feedTitle + QLatin1Char('\n') + text;
}

QString bodyForServer(const QString &text, bool serverReadsMarkup)
{
    return serverReadsMarkup ? text.toHtmlEscaped() : text;
}

QRectF siteIconRect(QSizeF iconSize)
{
    double width = iconSize.width();
    double height = iconSize.height();
    // Icons are only shrunk, never enlarged; 32 × 16 scales by 0.5 to 16 × 8, the factor computed
    // in float.
    if (width > LargestSiteIcon || height > LargestSiteIcon) {
        const float factor
            = std::min(float(LargestSiteIcon / width), float(LargestSiteIcon / height));
        width *= factor;
        height *= factor;
    }
    // Continuing the example, left 45 − 16 = 29, bottom 48 − 8 = 40, flipped top 50 − 40 − 8 = 2:
    // the rect (29, 2, 16, 8) ends 5 from the right and 2 from the top.
    const double leftYUp = CornerX - width;
    const double bottomYUp = CornerYUp - height;
    // Flipped once into the painter's frame, whose y grows downwards.
    return { leftYUp, NoticeIconSize - bottomYUp - height, width, height };
}

} // namespace tavik::NotificationRules
