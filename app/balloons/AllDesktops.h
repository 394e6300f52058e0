#pragma once

#include <QStringView>

class QWidget;

namespace tavik {

// Puts a top-level window on every virtual desktop where the desktop lets a
// program say so: under X11 (the window manager's _NET_WM_DESKTOP and
// sticky state), when the program was built with libxcb. Under Wayland and
// elsewhere nothing happens and the window stays where it opens.
namespace AllDesktops {

// Whether the windowing system is one a program can ask this of.
bool appliesTo(QStringView platformName);

// Before the window is shown its properties ask the window manager; once
// shown, a request to the window manager does. False when nothing was asked.
bool join(QWidget *window);

} // namespace AllDesktops

} // namespace tavik
