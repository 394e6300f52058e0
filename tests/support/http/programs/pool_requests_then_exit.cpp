// A program that sends requests over TLS from the workers of an operation
// queue, lets the queue go (which joins them) and returns from main, as the
// program does at quit. Prints how many requests were answered and how many
// of its connections were still open once the join had returned.
//
//   pool_requests_then_exit <https URL>   (TAVIK_EXTRA_CA_FILE names its CA)
//
// A worker's connections and TLS state still held after the join would be
// torn down while the process exits, alongside OpenSSL's own clean-up at
// exit, which frees the same state (a double free the sanitized build
// reports, though only now and then: a thread's exit is quick). To see every
// time whether anything is left after the join, each worker's exit is held
// back until the connections have been counted (for a moment at most, which
// is how long it waits where the join waits for the worker's exit).
#include "platform/OperationQueue.h"
#include "support/http/HttpTransport.h"

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <string>
#include <unistd.h>

using namespace tavik;

namespace {

constexpr int Workers = 4;
constexpr int RequestsPerWorker = 2;

std::mutex exitMutex;
std::condition_variable counted;
bool connectionsCounted = false;

// Built after a worker's first request, so that it is torn down before the
// state that request left on the thread.
struct ExitHold
{
    bool armed = false;
    ~ExitHold()
    {
        if (!armed)
            return;
        std::unique_lock lock(exitMutex);
        counted.wait_for(lock, std::chrono::milliseconds(300), [] { return connectionsCounted; });
    }
};

thread_local ExitHold exitHold;

// The process's own sockets: its connections (it listens nowhere).
int openSockets()
{
    DIR *descriptors = opendir("/proc/self/fd");
    if (descriptors == nullptr)
        return -1;
    int sockets = 0;
    while (const dirent *entry = readdir(descriptors)) {
        const std::string path = std::string("/proc/self/fd/") + entry->d_name;
        char target[64] = {};
        if (readlink(path.c_str(), target, sizeof target - 1) > 0
            && std::strncmp(target, "socket:", 7) == 0)
            ++sockets;
    }
    closedir(descriptors);
    return sockets;
}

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
                exitHold.armed = true;
                if (result.hasReply() && result.reply().statusCode == 200)
                    ++answered;
            });
        }
        queue.waitUntilAllOperationsAreFinished();
    }
    const int open = openSockets();
    {
        std::lock_guard lock(exitMutex);
        connectionsCounted = true;
        counted.notify_all();
    }
    std::printf("%d %d\n", answered.load(), open);
    std::fflush(stdout);
    return 0;
}
