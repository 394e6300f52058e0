/*
 * Prepares each fuzzing process once and reports broken properties. initialise() runs a one-time
 * lambda that makes a temporary directory, points HOME at it and each listed XDG variable at a
 * subfolder named after that variable, then builds a QCoreApplication. LLVMFuzzerInitialize calls
 * initialise() before libFuzzer runs any input, and fail() prints the property, flushes and
 * aborts.
 */
#include "tests/fuzz/FuzzSupport.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

namespace tavik::fuzz {

void initialise()
{
    static const bool done = [] {
        static QTemporaryDir home;
        if (!home.isValid())
            std::abort();
        const QByteArray path = home.path().toUtf8();
        qputenv("HOME", path);
        for (const char *name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                  "XDG_STATE_HOME", "XDG_RUNTIME_DIR" })
            qputenv(name, path + '/' + name);
        // These are static because QCoreApplication keeps references to argc and argv for its
        // whole life, so locals of the lambda would dangle.
        static int argc = 1;
        static char name[] = "fuzz";
        static char *argv[] = { name, nullptr };
        static QCoreApplication app(argc, argv);
        return true;
    }();
    (void)done;
}

void fail(const char *property, const QString &detail)
{
    std::fprintf(stderr, "property broken: %s\n%s\n", property, qPrintable(detail));
    std::fflush(stderr);
    std::abort();
}

} // namespace tavik::fuzz

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    tavik::fuzz::initialise();
    return 0;
}
