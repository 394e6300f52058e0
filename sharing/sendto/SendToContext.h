#pragma once

#include "data/records/Article.h"

#include <QString>

namespace tavik {

// What the window shows when a send-to, mail or tweet action starts, as the
// host reads it on the main thread.
struct SendToContext
{
    // The Articles tab is selected (else a web tab is).
    bool articlesTabSelected = true;
    // The articles at the list's clicked row and at its selected row; null
    // for row -1.
    ArticlePtr clickedArticle;
    ArticlePtr selectedArticle;
    // The selected web tab: its URL (null when it has none), its label, and
    // whether it has a model and a controller.
    QString tabUrl;
    QString tabLabel;
    bool tabHasModel = false;
    bool tabHasController = false;
    // The text selected in the visible web view, or "".
    QString currentSelection = QStringLiteral("");
};

} // namespace tavik
