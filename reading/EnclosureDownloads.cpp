/*
 * Turns one enclosure entry of an article into a download. A plain address goes straight to the
 * download manager. An Instagram or Flickr photo-page entry is first resolved by the photo lookup
 * on a worker thread, and its download then starts back on the main thread.
 */
#include "reading/EnclosureDownloads.h"

#include "platform/MainThread.h"
#include "platform/ThreadRegistry.h"
#include "reading/DownloadManager.h"

namespace tavik {

const QString EnclosureDownloads::InstagramPrefix = QStringLiteral("instagrdownload://");
const QString EnclosureDownloads::FlickrPrefix = QStringLiteral("flickrdownload://");

namespace {

// Shorter answers are no address at all (an error word, say).
constexpr qsizetype MinimumLookupAnswer = 6;

} // namespace

EnclosureDownloads::EnclosureDownloads(DownloadManager &manager)
    : m_manager(&manager)
{ }

void EnclosureDownloads::loadEnclosure(const ArticlePtr &article, int tag)
{
    if (!article || !article->enclosures() || !m_manager)
        return;
    const QMap<QString, QString> enclosures = article->enclosures()->toMap();
    // The tag indexes the entries in the map's key order, so with entries keyed "a" and "b", tag 1
    // picks "b".
    if (tag < 0 || tag >= enclosures.size())
        return;
    const auto entry = std::next(enclosures.constBegin(), tag);
    const QString name = entry.key();
    const QString url = entry.value();
    if (url.isEmpty())
        return;

    const bool instagram = url.startsWith(InstagramPrefix);
    if (!instagram && !url.startsWith(FlickrPrefix)) {
        m_manager->downloadFile(m_manager->fullDownloadPath(name), url);
        return;
    }
    if (!m_lookup)
        return;
    const auto kind
        = instagram ? PhotoLookupPort::PhotoKind::Instagram : PhotoLookupPort::PhotoKind::Flickr;
    // Captured by value: the shared pointer keeps the lookup alive for the worker, and the
    // QPointer reads null on the main thread if the manager was destroyed meanwhile.
    std::shared_ptr<PhotoLookupPort> lookup = m_lookup;
    QPointer<DownloadManager> manager = m_manager;
    ThreadRegistry::instance().startWorker(
        QStringLiteral("photoLookup"), [lookup, manager, kind, name] {
            const QString address = lookup->lookup(kind, name);
            if (address.size() < MinimumLookupAnswer)
                return;
            MainThread::post([manager, name, address] {
                if (manager)
                    manager->downloadFile(manager->fullDownloadPath(name), address);
            });
        });
}

} // namespace tavik
