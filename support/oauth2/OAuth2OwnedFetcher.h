#pragma once

#include "support/http/GTMHTTPFetcher.h"

#include <QMetaObject>
#include <QThread>
#include <memory>

namespace tavik {

// A fetcher shared by whoever waits for it. Whoever drops the last
// reference, the fetch is stopped and the object deleted on its own thread
// and later, never inside one of its own callbacks, so a callback may drop
// the fetcher that called it.
inline std::shared_ptr<GTMHTTPFetcher> makeOwnedFetcher(const HttpRequest &request)
{
    return std::shared_ptr<GTMHTTPFetcher>(
        new GTMHTTPFetcher(request), [](GTMHTTPFetcher *fetcher) {
            const auto dispose = [fetcher] {
                fetcher->stopFetching();
                fetcher->deleteLater();
            };
            if (QThread::currentThread() == fetcher->thread())
                dispose();
            else
                QMetaObject::invokeMethod(fetcher, dispose, Qt::QueuedConnection);
        });
}

} // namespace tavik
