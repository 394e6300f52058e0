// A program that sends requests over TLS from the workers of an operation
// queue, lets the queue go (which joins them) and returns from main, as the
// program does at quit. A worker's TLS state torn down after that join would
// meet the process's own clean-up at exit, so the run must end without a
// sanitizer's report. Prints how many requests were answered.
//
//   pool_requests_then_exit <https URL>   (TAVIK_EXTRA_CA_FILE names its CA)
#include "platform/OperationQueue.h"
#include "support/http/HttpTransport.h"

#include <QCoreApplication>
#include <atomic>
#include <cstdio>

using namespace tavik;

namespace {

constexpr int Workers = 4;
constexpr int RequestsPerWorker = 2;

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    HttpRequest request;
    request.url = QUrl::fromEncoded(argv[1]);
    request.timeoutInterval = 60;
    std::atomic<int> answered = 0;
    {
        OperationQueue queue(Workers);
        for (int i = 0; i < Workers * RequestsPerWorker; ++i) {
            queue.addOperation([&request, &answered](const Operation &) {
                const HttpResult result = HttpTransport::send(request);
                if (result.hasReply() && result.reply().statusCode == 200)
                    ++answered;
            });
        }
        queue.waitUntilAllOperationsAreFinished();
    }
    std::printf("%d\n", answered.load());
    std::fflush(stdout);
    return 0;
}
