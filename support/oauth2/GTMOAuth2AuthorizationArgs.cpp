#include "support/oauth2/GTMOAuth2AuthorizationArgs.h"

#include <QThread>

namespace tavik {

std::shared_ptr<GTMOAuth2AuthorizationArgs>
GTMOAuth2AuthorizationArgs::argsWithRequest(HttpRequest *request, QObject *delegate,
                                            DelegateSelector selector,
                                            CompletionHandler completionHandler)
{
    auto args = std::make_shared<GTMOAuth2AuthorizationArgs>();
    args->request = request;
    args->delegate = delegate;
    args->hasDelegate = delegate != nullptr;
    args->selector = std::move(selector);
    args->completionHandler = std::move(completionHandler);
    args->thread = QThread::currentThread();
    args->context = new QObject;
    // Made on the asking thread, which therefore still runs; the connection
    // goes with the context.
    QObject::connect(
        args->thread, &QThread::finished, args->context,
        [ended = args->threadEnded] { ended->store(true); }, Qt::DirectConnection);
    return args;
}

GTMOAuth2AuthorizationArgs::~GTMOAuth2AuthorizationArgs()
{
    // The last owner may be another thread (a stop, a refresh ending
    // elsewhere); the context must die on its own thread.
    if (context != nullptr)
        context->deleteLater();
}

} // namespace tavik
