/*
 * Runs each likers lookup on a worker and shows its answer on the main thread only if no later
 * showLikers() or forget() has bumped the shared generation counter in between.
 */
#include "reading/LikersLookup.h"

#include "platform/MainThread.h"
#include "platform/ThreadRegistry.h"

namespace tavik {

LikersLookup::LikersLookup(Fetch fetch, Show show)
    : m_fetch(std::move(fetch))
    , m_shared(std::make_shared<Shared>())
{
    m_shared->show = std::move(show);
}

LikersLookup::~LikersLookup()
{
    forget();
    // A worker still running holds the shared state; without a view to show
    // to, its answer goes nowhere.
    m_shared->show = nullptr;
}

void LikersLookup::forget()
{
    ++m_shared->generation;
}

void LikersLookup::showLikers(const QString &itemId)
{
    // The bump comes before the empty-id check, so even a call that looks nothing up drops an
    // earlier answer.
    const quint64 generation = ++m_shared->generation;
    if (itemId.isEmpty() || !m_fetch)
        return;
    ThreadRegistry::instance().startWorker(
        QStringLiteral("showLikers"), [fetch = m_fetch, shared = m_shared, itemId, generation] {
            const QList<Liker> likers = SearchParser().parseLikers(fetch(itemId));
            // Checked here to skip the post, and again on the main thread, where the destructor
            // may also have cleared show.
            if (likers.isEmpty() || shared->generation.load() != generation)
                return;
            MainThread::post([shared, likers, generation] {
                if (shared->generation.load() == generation && shared->show)
                    shared->show(likers);
            });
        });
}

} // namespace tavik
