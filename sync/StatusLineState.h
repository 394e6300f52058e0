#pragma once

#include <QString>

namespace tavik {

// What the status line, the caching panel and the reload button show. The
// engine computes the next state from the last one; the window applies it.
struct StatusLineState
{
    // The status line (label, click button, spinner) replaces the date label.
    bool updatingLabelVisible = false;
    QString updatingLabel;
    bool spinnerVisible = false;
    // The spinner's value doubles as its state: 0 spinning, 1 at rest.
    int spinnerValue = 0;
    bool articleDateLabelVisible = true;
    bool commentsImgVisible = false;
    bool annotationsImgVisible = false;

    // The caching panel itself; the window places it beside its own frame.
    bool cachingHUDVisible = false;
    // The caching panel: 1 busy (indeterminate, pause button shown), 0 idle.
    int hudFeedsProgress = 0;
    int hudImgProgress = 0;
    bool hudStopFeedsVisible = false;
    bool hudStopImgsVisible = false;
    QString hudCachingFeeds;
    QString hudCachingImg;
    // The pause buttons' images: "LoadStop.tif" while running,
    // "LoadResume.tif" while paused.
    QString hudStopFeedsImage = QStringLiteral("LoadStop.tif");
    QString hudStopImgsImage = QStringLiteral("LoadStop.tif");

    // The reload toolbar button: "10stop" while busy, "09refresh" otherwise.
    QString reloadToolbarImage = QStringLiteral("09refresh");
    bool reloadMenuItemEnabled = true;

    bool operator==(const StatusLineState &) const = default;
};

} // namespace tavik
