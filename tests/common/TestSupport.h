#pragma once

#include "tests/common/PrintTo.h"

#include <QString>
#include <functional>

namespace tavik::test {

// Runs the calling thread's event loop until `condition` holds or `timeoutMs`
// passes; answers whether the condition held. Every main-thread hand-off in a
// test waits through this. The timeout only bounds how long a failing test
// takes, so it is generous enough for a loaded machine.
bool spinUntil(const std::function<bool()> &condition, int timeoutMs = 30000);

// Runs the calling thread's event loop for `ms` milliseconds.
void spinFor(int ms);

// The temporary home of the running test; HOME and the XDG folders point
// inside it and are fresh for every test.
QString testHome();

// Gives the running test a fresh temporary HOME and XDG folders; the
// standard user defaults are written out first and then located afresh.
void resetTestHome();

// Runs every test, each with a fresh home and with quitting not begun, then
// quits as the program does: workers still finishing a test's abandoned
// request are asked to stop and joined while the application object and the
// statics they use are still alive. Answers RUN_ALL_TESTS()'s result. The
// application object must exist.
int runAllTestsThenQuit();

} // namespace tavik::test
