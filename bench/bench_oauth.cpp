// Signing a status update with OAuth 1.0a (the known-answer request of the
// signer's tests): decoding and re-encoding the body, sorting, HMAC-SHA1 and
// the header. No target; the figure catches an accidentally slow encoder.

#include "sharing/oauth/OAMutableURLRequest.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

using namespace tavik;

namespace {

void BM_SignStatusUpdate(benchmark::State &state)
{
    const OAConsumer consumer { QStringLiteral("Vk8TqR3mZp2LxW7nBc4"),
                                QStringLiteral("Pz4Hw9Kd2Lm7Qx3Rt8Vb1Nc6Jf5Gs0Ya2We7Ui4Ok9B") };
    const OAToken token { QStringLiteral("18461953-Qx7Lp2Vn9Rt4Kd8Wm3Zc6Hb1Jf5Gs"),
                          QStringLiteral("Tw3Ks8Lp1Qx6Vn4Rd9Zm2Hc7Jb5Gf0Ya8We3Ui6Ok") };
    const QUrl url(QStringLiteral("http://127.0.0.1:8765/1/statuses/update.xml"));
    for (auto _ : state) {
        OAMutableURLRequest request(url, consumer, token);
        request.setHTTPMethod("POST");
        request.request().headers.set("Content-Type", "application/x-www-form-urlencoded");
        request.setHTTPBody("status=Caf%C3%A9%20%26%20cr%C3%A8me%3A%20100%25%20%2B%20tips!%20~ok"
                            "&source=QBNetLinkDemo");
        request.setNonce(QStringLiteral("9A8B7C6D-5E4F-4A3B-9C2D-1E0F9A8B7C6D"));
        request.setTimestamp(1325376060);
        request.prepare();
        benchmark::DoNotOptimize(request.signature());
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_SignStatusUpdate);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
