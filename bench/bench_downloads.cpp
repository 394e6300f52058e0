// A 64 MB download through the download manager (streamed to disk on a
// worker, progress reported to the main thread) beside a bare libcurl
// transfer of the same file from the same loopback server into a file.
// Figures: throughput of each and the rise of resident memory while the
// transfer runs. The server runs in a child process, so that what it holds
// does not count.

#include "bench/BenchSummary.h"
#include "platform/UserDefaults.h"
#include "reading/DownloadManager.h"
#include "tools/TestHttpServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <csignal>
#include <cstdio>
#include <curl/curl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tavik;
using namespace tavik::bench;

namespace {

// 64 MiB, that is 67,108,864 bytes, both served and expected per transfer.
constexpr qint64 FileSize = 64 * 1048576;

// Set by main from the child's answer before any benchmark runs; a server that failed to start
// reports 0 and main gives up.
quint16 g_port = 0;
// Points at main's temporary folder, so it is valid only while main runs the benchmarks.
QTemporaryDir *g_folder = nullptr;

// The second field of /proc/self/statm counts resident pages, so 20,000 pages of 4,096 bytes give
// 81,920,000 bytes; an unreadable or short file gives 0.
qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

QString url()
{
    return QStringLiteral("http://127.0.0.1:%1/big.bin").arg(g_port);
}

// Serves the file until the parent closes `stop`; answers the port on `ready`.
[[noreturn]] void serve(int ready, int stop)
{
    // QCoreApplication keeps a reference to argc, so it lives in this frame, which never returns.
    int argc = 1;
    char name[] = "bench_downloads_server";
    char *argv[] = { name, nullptr };
    QCoreApplication app(argc, argv);
    TestHttpServer server;
    server.setRequestLogLimits(4, 1024);
    server.route(
        "GET", "/big.bin",
        TestHttpResponse::text(200, QByteArray(FileSize, 'x'), "application/octet-stream"));
    // A port of 0 tells the parent the server did not start.
    const quint16 port = server.start() ? server.port() : 0;
    if (write(ready, &port, sizeof port) != sizeof port)
        _exit(1);
    char byte;
    // read returns 0 only once every write end of `stop` is closed: the child closed its own in
    // main, and the parent closes its end at the end of main or when it exits.
    while (read(stop, &byte, 1) > 0) { }
    server.stop();
    _exit(0);
}

void BM_ManagerDownload64MB(benchmark::State &state)
{
    DownloadManager manager(UserDefaults::standardUserDefaults());
    // The largest rise of any iteration, not an average.
    qint64 rise = 0;
    int round = 0;
    for (auto _ : state) {
        const QString path = g_folder->filePath(QStringLiteral("ours-%1.bin").arg(round++));
        const qint64 before = residentBytes();
        qint64 peak = before;
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout,
                         [&] { peak = std::max(peak, residentBytes()); });
        sampler.start(5);
        const DownloadItemPtr item = manager.downloadFile(path, url());
        if (!item) {
            state.SkipWithError("no transfer");
            return;
        }
        // Waits in the event loop as the program's main thread does (the
        // sampler's timer wakes it); a time-limited processEvents would spin.
        while (item->state() < DownloadItem::Done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        sampler.stop();
        // A last sample catches any growth between the final tick and the end.
        peak = std::max(peak, residentBytes());
        rise = std::max(rise, peak - before);
        // The wait ends for any state from Done upward; only Done with the full 64 MiB counts.
        if (item->state() != DownloadItem::Done || item->size() != FileSize) {
            state.SkipWithError("download failed");
            return;
        }
        // Removing the file and emptying the list stay outside the timing, so each round starts
        // with an empty list.
        state.PauseTiming();
        QFile::remove(item->filename());
        manager.clearList();
        state.ResumeTiming();
    }
    // Five iterations of 64 MiB record 320 MiB.
    state.SetBytesProcessed(state.iterations() * FileSize);
    state.counters["rss_rise_MB"] = double(rise) / 1048576.0;
}

// Shared by the transfer loop and writeToFile through CURLOPT_WRITEDATA.
struct RawTransfer
{
    FILE *file = nullptr;
    qint64 received = 0;
    // Byte count at which the next memory sample is due, about one per MiB received.
    qint64 nextSample = 0;
    qint64 peak = 0;
};

size_t writeToFile(char *data, size_t size, size_t count, void *user)
{
    auto *transfer = static_cast<RawTransfer *>(user);
    const size_t bytes = size * count;
    transfer->received += qint64(bytes);
    // The first call always samples, because nextSample starts at 0.
    if (transfer->received >= transfer->nextSample) {
        transfer->peak = std::max(transfer->peak, residentBytes());
        transfer->nextSample = transfer->received + 1048576;
    }
    // libcurl ends the transfer with an error if the returned count differs from `bytes`.
    return fwrite(data, 1, bytes, transfer->file);
}

void BM_RawCurlDownload64MB(benchmark::State &state)
{
    const QByteArray address = url().toUtf8();
    qint64 rise = 0;
    int round = 0;
    for (auto _ : state) {
        const QByteArray path
            = QFile::encodeName(g_folder->filePath(QStringLiteral("raw-%1.bin").arg(round++)));
        RawTransfer transfer;
        transfer.file = std::fopen(path.constData(), "wb");
        const qint64 before = residentBytes();
        transfer.peak = before;
        CURL *curl = curl_easy_init();
        curl_easy_setopt(curl, CURLOPT_URL, address.constData());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeToFile);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
        const CURLcode code = curl_easy_perform(curl);
        curl_easy_cleanup(curl);
        std::fclose(transfer.file);
        // The rise is kept even for a failed round, before the error check.
        rise = std::max(rise, transfer.peak - before);
        if (code != CURLE_OK || transfer.received != FileSize) {
            state.SkipWithError("transfer failed");
            return;
        }
        state.PauseTiming();
        QFile::remove(QFile::decodeName(path));
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * FileSize);
    state.counters["rss_rise_MB"] = double(rise) / 1048576.0;
}

// Real time is used because the manager's work runs on other threads.
BENCHMARK(BM_ManagerDownload64MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_RawCurlDownload64MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    int ready[2];
    int stop[2];
    // `ready` carries the port from child to parent; closing `stop` tells the child to quit.
    if (pipe(ready) != 0 || pipe(stop) != 0)
        return 1;
    // The fork comes before any QCoreApplication, so the child builds its own.
    const pid_t server = fork();
    if (server < 0)
        return 1;
    if (server == 0) {
        // Each side closes the ends it does not use, so the child sees end-of-file on `stop` as
        // soon as the parent closes its write end.
        close(ready[0]);
        close(stop[1]);
        serve(ready[1], stop[0]);
    }
    close(ready[1]);
    close(stop[0]);
    // Blocks until the child has started its server and written the port.
    if (read(ready[0], &g_port, sizeof g_port) != sizeof g_port || g_port == 0)
        return 1;

    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    // Anything the process writes under the XDG data, config and cache folders lands in a
    // throwaway folder.
    for (const char *name : { "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME" })
        qputenv(name, home.path().toUtf8());
    QTemporaryDir folder;
    g_folder = &folder;
    // Must precede the first curl_easy_init in the raw benchmark.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double ours = reporter.counter("BM_ManagerDownload64MB", "bytes_per_second");
    const double raw = reporter.counter("BM_RawCurlDownload64MB", "bytes_per_second");
    // With ours at 800 MB/s and curl at 1,000 MB/s, the line reads 80% of its speed.
    if (ours > 0 && raw > 0)
        std::printf("summary: 64 MB download: ours %.0f MB/s, bare curl %.0f MB/s, %.0f%% of its "
                    "speed\n",
                    ours / 1048576.0, raw / 1048576.0, 100.0 * ours / raw);
    std::printf("summary: resident memory rise: ours %.1f MB, bare curl %.1f MB\n",
                reporter.counter("BM_ManagerDownload64MB", "rss_rise_MB"),
                reporter.counter("BM_RawCurlDownload64MB", "rss_rise_MB"));

    // Closing the write end ends the child's read loop; waitpid then reaps it.
    close(stop[1]);
    waitpid(server, nullptr, 0);
    return 0;
}
