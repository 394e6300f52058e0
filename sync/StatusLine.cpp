/*
 * Works out the status line's next state as a pure function. setUpdateLabel copies the state now
 * shown and hands it to idle or busy, which change only the fields that must differ and fill the
 * Outcome with the tick counter and loading flags for the caller to keep. Each busy call advances
 * queueNr, and that counter picks whether the label shows the sync text or the image text.
 * setRefreshingState keeps the reload image and the isCurrentlyLoadingImage flag in step.
 */
#include "sync/StatusLine.h"

#include <QCoreApplication>

namespace {
QString tr(const char *text)
{
    return QCoreApplication::translate("StatusLine", text);
}

void makeFeedsIdle(tavik::StatusLineState &line)
{
    line.hudFeedsProgress = 0;
    line.hudStopFeedsVisible = false;
}

void makeImagesIdle(tavik::StatusLineState &line)
{
    line.hudImgProgress = 0;
    line.hudStopImgsVisible = false;
}
} // namespace

namespace tavik {

StatusLine::Outcome StatusLine::setUpdateLabel(const StatusLineState &shown, const Inputs &inputs)
{
    Outcome outcome;
    outcome.line = shown;
    outcome.queueNr = inputs.queueNr;
    outcome.isCurrentlyLoadingImage = inputs.isCurrentlyLoadingImage;
    // A one-character text alone counts as idle: busy needs a text of two or more characters or at
    // least one image operation.
    const qsizetype textLength = inputs.cachingState.size();
    if (textLength < 2 && inputs.imageOperations < 1)
        idle(outcome.line, inputs, outcome);
    else
        busy(outcome.line, inputs, outcome);
    return outcome;
}

void StatusLine::setRefreshingState(bool refreshing, StatusLineState &line,
                                    bool &isCurrentlyLoadingImage)
{
    // Only a change of state writes the image, so repeated calls with the same flag leave the line
    // as it was.
    if (refreshing && !isCurrentlyLoadingImage) {
        line.reloadToolbarImage = QStringLiteral("10stop");
        isCurrentlyLoadingImage = true;
    } else if (!refreshing && isCurrentlyLoadingImage) {
        line.reloadToolbarImage = QStringLiteral("09refresh");
        isCurrentlyLoadingImage = false;
    }
}

void StatusLine::idle(StatusLineState &line, const Inputs &inputs, Outcome &outcome)
{
    const bool hasText = !inputs.cachingState.isEmpty();
    // A text of length one still counts as loading here: the reload button keeps showing stop and
    // the reload menu item is left as it was.
    outcome.isCurrentlyLoading = hasText;
    if (!hasText && line.hudFeedsProgress > 0)
        makeFeedsIdle(line);
    if (line.hudImgProgress > 0)
        makeImagesIdle(line);
    if (line.updatingLabelVisible) {
        line.hudCachingFeeds.clear();
        line.hudCachingImg.clear();
        line.commentsImgVisible = inputs.commentsImgVisible;
        line.annotationsImgVisible = inputs.annotationsImgVisible;
        line.updatingLabelVisible = false;
        line.spinnerVisible = false;
        line.articleDateLabelVisible = true;
    }
    setRefreshingState(hasText, line, outcome.isCurrentlyLoadingImage);
    if (!hasText)
        line.reloadMenuItemEnabled = true;
}

void StatusLine::busy(StatusLineState &line, const Inputs &inputs, Outcome &outcome)
{
    const QString &text = inputs.cachingState;
    const bool syncText = text.size() >= 2;
    const bool images = inputs.imageOperations >= 1;
    // With inputs.queueNr 4 the tick becomes 5 and the sync text shows; with 10 it becomes 11, the
    // image text shows, and the counter then starts over at 0.
    outcome.queueNr = inputs.queueNr + 1;
    outcome.isCurrentlyLoading = text.size() > 1;

    // At rest when both queues are paused, when the feed queue is paused and no image operation
    // waits, or when the image queue is paused and there is no text; spinner value 1 shows it
    // stopped.
    const bool atRest = (inputs.queueSuspended && inputs.imgqueueSuspended)
        || (inputs.queueSuspended && !images) || (inputs.imgqueueSuspended && text.isEmpty());
    if (atRest && line.spinnerValue < 1)
        line.spinnerValue = 1;
    else if (!atRest && line.spinnerValue > 0)
        line.spinnerValue = 0;

    if (!line.updatingLabelVisible) {
        line.articleDateLabelVisible = false;
        line.commentsImgVisible = false;
        line.annotationsImgVisible = false;
        line.updatingLabelVisible = true;
        line.spinnerVisible = true;
    }

    if (syncText && line.hudFeedsProgress < 1) {
        line.hudFeedsProgress = 1;
        line.hudStopFeedsVisible = true;
    }
    if (images && line.hudImgProgress < 1) {
        line.hudImgProgress = 1;
        line.hudStopImgsVisible = true;
    }
    // A one-character text neither starts nor stops the feeds half of the panel: it stays as the
    // last call left it.
    if (text.isEmpty() && line.hudFeedsProgress > 0)
        makeFeedsIdle(line);
    if (!images && line.hudImgProgress > 0)
        makeImagesIdle(line);

    const QString imageText
        = tr("Caching images (%1/%2)").arg(inputs.imageWidth).arg(inputs.imageOperations);
    line.hudCachingFeeds = syncText ? text : QString();
    line.hudCachingImg = images ? QStringLiteral("%1 / %2")
                                      .arg(inputs.imageWidth)
                                      .arg(inputs.imageOperations)
                                : QString();
    setRefreshingState(syncText, line, outcome.isCurrentlyLoadingImage);

    if (syncText && images)
        line.updatingLabel = outcome.queueNr <= LastSyncTextTick ? text : imageText;
    else if (syncText)
        line.updatingLabel = text;
    else if (images)
        line.updatingLabel = imageText;

    if (outcome.queueNr >= LastTick)
        outcome.queueNr = 0;
}

} // namespace tavik
