#pragma once

#include "sync/StatusLineState.h"

#include <QString>

namespace tavik {

// One status-line refresh as a pure function: from what runs now and what
// the widgets show, what they show next.
class StatusLine
{
public:
    StatusLine() = delete;

    struct Inputs
    {
        QString cachingState; // T is its length
        int imageOperations = 0; // N: image operations waiting or running
        int imageWidth = 0; // M: the image queue's concurrency limit
        bool queueSuspended = false;
        bool imgqueueSuspended = false;
        int queueNr = 0;
        bool isCurrentlyLoadingImage = false;
        bool commentsImgVisible = false;
        bool annotationsImgVisible = false;
    };

    struct Outcome
    {
        StatusLineState line;
        int queueNr = 0;
        bool isCurrentlyLoading = false;
        bool isCurrentlyLoadingImage = false;
    };

    static Outcome setUpdateLabel(const StatusLineState &shown, const Inputs &inputs);

    // The reload button's image: "10stop" while refreshing, "09refresh" after.
    static void setRefreshingState(bool refreshing, StatusLineState &line,
                                   bool &isCurrentlyLoadingImage);

    // The busy tick on which the label turns from the sync text to the image
    // text, and the last tick before the counter starts over.
    static constexpr int LastSyncTextTick = 5;
    static constexpr int LastTick = 11;

private:
    static void idle(StatusLineState &line, const Inputs &inputs, Outcome &outcome);
    static void busy(StatusLineState &line, const Inputs &inputs, Outcome &outcome);
};

} // namespace tavik
