#pragma once

#include "data/parsers/SearchParser.h"

#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

namespace tavik {

// Who liked the article being read. Each lookup runs on a worker of its own
// (the service call blocks); its answer reaches the main thread only while
// it is still the latest lookup, so the likers of an article the user has
// left never show under another one.
class LikersLookup
{
public:
    // The service's reply for an item id (blocking, any thread); "" on failure.
    using Fetch = std::function<QString(const QString &itemId)>;
    // Main thread: the likers of the latest lookup, never an empty list.
    using Show = std::function<void(const QList<Liker> &likers)>;

    LikersLookup(Fetch fetch, Show show);
    // Answers still under way are dropped.
    ~LikersLookup();

    // Main thread. A null or empty id looks up nothing but still drops the
    // answer of an earlier lookup.
    void showLikers(const QString &itemId);
    // Drops the answer of the lookup under way.
    void forget();

private:
    struct Shared
    {
        std::atomic<quint64> generation { 0 };
        Show show;
    };

    Fetch m_fetch;
    std::shared_ptr<Shared> m_shared;
};

} // namespace tavik
