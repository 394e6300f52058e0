#pragma once

#include <QString>
#include <functional>

namespace tavik::test {

// Runs the calling thread's event loop until `condition` holds or `timeoutMs`
// passes; answers whether the condition held. Every main-thread hand-off in a
// test waits through this.
bool spinUntil(const std::function<bool()> &condition, int timeoutMs = 5000);

// Runs the calling thread's event loop for `ms` milliseconds.
void spinFor(int ms);

// The temporary home of the running test; HOME and the XDG folders point
// inside it and are fresh for every test.
QString testHome();

// Gives the running test a fresh temporary HOME and XDG folders.
void resetTestHome();

} // namespace tavik::test
