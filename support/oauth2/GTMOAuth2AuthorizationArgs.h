#pragma once

#include "platform/Error.h"
#include "support/http/HttpRequest.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class QThread;

namespace tavik {

class GTMOAuth2Authentication;

// One asynchronous signing that waits: the request, whom to call back, and
// the thread that asked, where the request is signed and the callback runs.
struct GTMOAuth2AuthorizationArgs
{
    using DelegateSelector = std::function<void(GTMOAuth2Authentication *auth, HttpRequest *request,
                                                const Error &error)>;
    using CompletionHandler = std::function<void(const Error &error)>;

    // Made on the asking thread: its callback context lives there.
    static std::shared_ptr<GTMOAuth2AuthorizationArgs>
    argsWithRequest(HttpRequest *request, QObject *delegate, DelegateSelector selector,
                    CompletionHandler completionHandler);

    ~GTMOAuth2AuthorizationArgs();

    HttpRequest *request = nullptr;
    QPointer<QObject> delegate;
    bool hasDelegate = false;
    DelegateSelector selector;
    CompletionHandler completionHandler;
    QThread *thread = nullptr;
    // Lives on `thread`; callbacks from other threads are queued to it.
    QObject *context = nullptr;
    // Set as `thread` finishes: a callback queued to it would never run.
    std::shared_ptr<std::atomic<bool>> threadEnded = std::make_shared<std::atomic<bool>>(false);
    bool hasThreadEnded() const { return threadEnded->load(); }

    // The outcome, decided under the authentication's lock: an error, or the
    // token to sign with.
    Error error;
    QString accessToken;
};

} // namespace tavik
