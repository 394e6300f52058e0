/*
 * Sends the program's notices to the freedesktop notification server over D-Bus and turns a click
 * on an article notice back into marking and opening that article. growlNotify may be called from
 * any thread: it filters by the stored preferences, unarchives the article and builds the notice
 * there, then posts to the main thread, where send asks the server once for its capabilities and
 * sendNow issues the asynchronous Notify call. The id each Notify returns is kept with its article
 * in m_contexts until that notice is clicked or closed. A service watcher follows the server
 * coming and going, resetting the cached markup answer and the availability flag.
 */
#include "app/desktop/DesktopNotifications.h"

#include "platform/KeyedUnarchiver.h"
#include "platform/MainThread.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace tavik {

namespace {

const QString NotificationsPath = QStringLiteral("/org/freedesktop/Notifications");
const QString DefaultAction = QStringLiteral("default");

// Read afresh for every notice, so a changed preference applies to the next one without a restart.
NotificationRules::Preferences preferences()
{
    const UserDefaults &defaults = UserDefaults::standardUserDefaults();
    NotificationRules::Preferences p;
    p.usegrowl = defaults.boolForKey(QStringLiteral("usegrowl"));
    p.usenotificationtype = defaults.integerForKey(QStringLiteral("usenotificationtype"));
    p.usencnotinewarticles = defaults.boolForKey(QStringLiteral("usencnotinewarticles"));
    p.usencnotiallothers = defaults.boolForKey(QStringLiteral("usencnotiallothers"));
    return p;
}

// The "image-data" hint: width, height, row stride, alpha, bits per sample,
// channels, bytes.
QDBusArgument imageData(const QImage &source)
{
    // Converting to RGBA8888 makes the fixed fields below hold: four 8-bit channels with alpha;
    // the row stride is passed as is because rows may be padded.
    const QImage image = source.convertToFormat(QImage::Format_RGBA8888);
    QDBusArgument argument;
    argument.beginStructure();
    argument << image.width() << image.height() << int(image.bytesPerLine()) << true << 8 << 4
             << QByteArray(reinterpret_cast<const char *>(image.constBits()),
                           qsizetype(image.sizeInBytes()));
    argument.endStructure();
    return argument;
}

// Only http and https links are opened; any other scheme in an article's link is ignored.
bool isWebLink(const QUrl &url)
{
    return url.isValid()
        && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

} // namespace

const QString DesktopNotifications::ServerName = QStringLiteral("org.freedesktop.Notifications");

QStringList DesktopNotifications::registrationNames()
{
    return { QCoreApplication::translate("Notifications", "New articles"),
             QCoreApplication::translate("Notifications", "Download completed"),
             QCoreApplication::translate("Notifications", "Download failed"),
             QCoreApplication::translate("Notifications", "Action succeeded"),
             QCoreApplication::translate("Notifications", "Action failed") };
}

DesktopNotifications::DesktopNotifications(Ports ports, QObject *parent)
    : QObject(parent)
    , m_ports(std::move(ports))
{
    // Without a bus no watcher or signal is set up and availability stays false; send returns
    // early for the same reason.
    if (!m_ports.bus.isConnected())
        return;
    m_watcher = new QDBusServiceWatcher(ServerName, m_ports.bus,
                                        QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) {
                // A new owner may read markup differently, so the next send asks again.
                m_markup = -1;
                // An empty new owner means the server has left the bus.
                if (newOwner.isEmpty())
                    m_growlAvailable = false;
                else
                    growlIsReady();
            });
    // These signals carry ids of any notice of the server; ids absent from m_contexts find nothing
    // in either slot.
    m_ports.bus.connect(ServerName, NotificationsPath, ServerName, QStringLiteral("ActionInvoked"),
                        this, SLOT(actionInvoked(uint, QString)));
    m_ports.bus.connect(ServerName, NotificationsPath, ServerName,
                        QStringLiteral("NotificationClosed"), this,
                        SLOT(notificationClosed(uint, uint)));
    growlIsReady();
}

DesktopNotifications::~DesktopNotifications() = default;

void DesktopNotifications::growlIsReady()
{
    // Only a false value is checked again, so this never turns availability off; the watcher does
    // that.
    if (m_growlAvailable.load())
        return;
    const QDBusConnectionInterface *bus = m_ports.bus.interface();
    // isServiceRegistered is a blocking bus call; a missing interface or a failed reply counts as
    // unavailable.
    m_growlAvailable = bus && bus->isServiceRegistered(ServerName).value();
}

bool DesktopNotifications::showWithNotification() const
{
    return NotificationRules::showWithNotification(preferences(), m_growlAvailable.load());
}

void DesktopNotifications::growlNotify(const QByteArray &context, const QString &title,
                                       const QString &description, const QString &, int sequence)
{
    const NotificationRules::Preferences prefs = preferences();
    // Notices the preferences do not deliver stop here, before any unarchiving.
    if (!NotificationRules::delivers(prefs, title))
        return;
    Notice notice { title, description, {}, {} };
    if (!context.isEmpty())
        notice.article = KeyedUnarchiver::unarchiveObjectOfClass<Article>(
            context, { QStringLiteral("Article") });
    // Outside the announcing type the notice carries a composed icon and the description as its
    // body; in the announcing type it has no image and its body is rebuilt from the description
    // and the article's title and feed.
    if (prefs.usenotificationtype != NotificationRules::AnnouncingType) {
        // A context that names no readable article is not announced at all.
        if (!context.isEmpty() && !notice.article)
            return;
        notice.image = iconFor(notice.article);
    } else {
        const ArticlePtr &article = notice.article;
        notice.body = NotificationRules::announcingBody(description, bool(article),
                                                        article ? article->title() : QString(),
                                                        article ? article->feed() : QString());
    }
    // A delay of zero or less sends at once on the main thread; otherwise a one-shot timer waits
    // that many milliseconds.
    const qint64 delay = NotificationRules::delayMs(prefs, sequence);
    // The guard travels into the posted call and the timer's call, so a notifier destroyed before
    // either runs sends nothing.
    QPointer<DesktopNotifications> self(this);
    MainThread::post([self, notice, delay] {
        if (!self)
            return;
        if (delay <= 0)
            self->send(notice);
        else
            QTimer::singleShot(delay, self, [self, notice] {
                if (self)
                    self->send(notice);
            });
    });
}

QImage DesktopNotifications::iconFor(const ArticlePtr &article) const
{
    if (!article || !m_ports.siteIcon)
        return {};
    // The summary's base URL names the site first; the content's is the fallback.
    QString base = article->summaryBaseUrl();
    if (base.isEmpty())
        base = article->contentBaseUrl();
    const QString host = QUrl(base).host();
    if (host.isEmpty())
        return {};
    // Bytes that do not decode give a null image, and the notice then goes out with no image hint.
    const QImage site = QImage::fromData(m_ports.siteIcon(host));
    if (site.isNull())
        return {};
    // The program icon fills the square and the site icon is drawn over it in the rectangle
    // NotificationRules derives from the site icon's size.
    const int size = int(NotificationRules::NoticeIconSize);
    QImage icon(size, size, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_ports.originalIcon.isNull())
        painter.drawImage(QRect(0, 0, size, size), m_ports.originalIcon);
    painter.drawImage(NotificationRules::siteIconRect(site.size()), site);
    painter.end();
    return icon;
}

void DesktopNotifications::send(const Notice &notice)
{
    if (!m_ports.bus.isConnected())
        return;
    // m_markup is -1 until answered, then 0 or 1, so only sends made before the first answer,
    // after start or after an owner change, wait on the question.
    if (m_markup >= 0) {
        sendNow(notice);
        return;
    }
    // Whether the server reads markup decides the body's form; asked
    // without blocking, the server may be slow or gone.
    const QDBusMessage question = QDBusMessage::createMethodCall(
        ServerName, NotificationsPath, ServerName, QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(m_ports.bus.asyncCall(question), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, notice](QDBusPendingCallWatcher *call) {
                const QDBusPendingReply<QStringList> reply = *call;
                // Several notices may be sent before an answer arrives; each waits on its own call
                // and only the first answer is kept. A failed reply counts as no markup, and the
                // notice is still sent.
                if (m_markup < 0)
                    m_markup
                        = reply.isValid() && reply.value().contains(QStringLiteral("body-markup"));
                call->deleteLater();
                sendNow(notice);
            });
}

void DesktopNotifications::sendNow(const Notice &notice)
{
    QVariantMap hints;
    if (!notice.image.isNull())
        hints.insert(QStringLiteral("image-data"), QVariant::fromValue(imageData(notice.image)));
    QStringList actions;
    // Only article notices offer the default action, since a click needs an article to act on.
    if (notice.article)
        actions << DefaultAction << QCoreApplication::translate("Notifications", "Open");
    QDBusMessage message = QDBusMessage::createMethodCall(ServerName, NotificationsPath, ServerName,
                                                          QStringLiteral("Notify"));
    // Notify takes the application name, 0 so a new notice is made rather than one replaced, the
    // icon name, summary, body, the actions as key and label pairs, the hints, and -1 for the
    // server's own timeout.
    message << QCoreApplication::applicationName() << uint(0) << QStringLiteral("tavik")
            << notice.summary << NotificationRules::bodyForServer(notice.body, m_markup == 1)
            << actions << hints << -1;
    auto *watcher = new QDBusPendingCallWatcher(m_ports.bus.asyncCall(message), this);
    const ArticlePtr article = notice.article;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, article](QDBusPendingCallWatcher *call) {
                const QDBusPendingReply<uint> reply = *call;
                // The returned id is the key a later ActionInvoked or NotificationClosed carries.
                if (reply.isValid() && article)
                    m_contexts.insert(reply.value(), article);
                call->deleteLater();
            });
}

void DesktopNotifications::actionInvoked(uint id, const QString &action)
{
    // Only the default action, a click on the notice itself, is handled.
    if (action != DefaultAction)
        return;
    // take removes the entry, so a second click on the same notice does nothing.
    const ArticlePtr article = m_contexts.take(id);
    if (!article || article->linkurl().isEmpty())
        return;
    // The item id is what marking keys on; an article known only by its
    // feed id carries the same text there.
    if (article->postID().isEmpty())
        article->setPostID(article->feedID());
    // Marking happens for any article with a link, even when that link is not opened below.
    if (m_ports.markItemAsRead)
        m_ports.markItemAsRead(article);
    if (m_ports.markItemAsClicked)
        m_ports.markItemAsClicked(article);
    const QUrl link(article->linkurl());
    if (!isWebLink(link))
        return;
    // The window comes forward only to show the tab the link opens in; a
    // link for the browser leaves it where it is.
    if (m_ports.showMainWindow
        && UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("openurlsintabs")))
        m_ports.showMainWindow();
    if (m_ports.openLink)
        m_ports.openLink(link);
}

void DesktopNotifications::notificationClosed(uint id, uint)
{
    // Keeps the map to notices still on screen.
    m_contexts.remove(id);
}

} // namespace tavik
